#pragma once

#include "app/AppInfo.h"

#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <functional>
#include <memory>

class CredentialStore;
class QJsonValue;
class QSettings;

// The process-wide application settings: every preference in the platform
// settings store (group "app_settings", all values as text), the data folders,
// the programs shipped beside Korvan and the web-service addresses.
// Accessors are safe on any thread; the store lock serialises the store.
class AppConfig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(AppInfo appInfo READ appInfo NOTIFY appInfoChanged)
    Q_PROPERTY(QString buildMode READ buildMode CONSTANT)
    Q_PROPERTY(QString apiEnvironment READ apiEnvironment CONSTANT)
    Q_PROPERTY(bool diagnosticLoggingAvailable READ diagnosticLoggingAvailable CONSTANT)
    Q_PROPERTY(double displayBrightness READ getDisplayBrightness WRITE setDisplayBrightness NOTIFY displayBrightnessChanged)
    Q_PROPERTY(double displaySaturation READ getDisplaySaturation WRITE setDisplaySaturation NOTIFY displaySaturationChanged)
    Q_PROPERTY(QString videoRendererBackend READ getVideoRendererBackend WRITE setVideoRendererBackend NOTIFY videoRendererBackendChanged)
    Q_PROPERTY(QString effectiveVideoRendererBackend READ getEffectiveVideoRendererBackend NOTIFY videoRendererBackendChanged)
    Q_PROPERTY(bool videoRendererNativeAvailable READ videoRendererNativeAvailable CONSTANT)
    Q_PROPERTY(QString appearanceMode READ getAppearanceMode WRITE setAppearanceMode NOTIFY appearanceModeChanged)
    Q_PROPERTY(QString automationAiApiKey READ getAutomationAiApiKey WRITE setAutomationAiApiKey NOTIFY automationAiApiKeyChanged)
    Q_PROPERTY(QString automationAiProvider READ getAutomationAiProvider WRITE setAutomationAiProvider NOTIFY automationAiProviderChanged)
    Q_PROPERTY(QString automationAiModel READ getAutomationAiModel WRITE setAutomationAiModel NOTIFY automationAiModelChanged)
    Q_PROPERTY(QString automationRuntimeLlmTextProvider READ getAutomationRuntimeLlmTextProvider WRITE setAutomationRuntimeLlmTextProvider NOTIFY automationRuntimeLlmSettingsChanged)
    Q_PROPERTY(QString automationRuntimeLlmTextModel READ getAutomationRuntimeLlmTextModel WRITE setAutomationRuntimeLlmTextModel NOTIFY automationRuntimeLlmSettingsChanged)
    Q_PROPERTY(QString automationRuntimeLlmImageProvider READ getAutomationRuntimeLlmImageProvider WRITE setAutomationRuntimeLlmImageProvider NOTIFY automationRuntimeLlmSettingsChanged)
    Q_PROPERTY(QString automationRuntimeLlmImageModel READ getAutomationRuntimeLlmImageModel WRITE setAutomationRuntimeLlmImageModel NOTIFY automationRuntimeLlmSettingsChanged)

public:
    static constexpr char kOrganization[] = "Korvan-Veviv";
    static constexpr char kApplication[] = "Application";
    static constexpr char kGroup[] = "app_settings";

    static AppConfig *instance();
    ~AppConfig() override;

    // String key/value access for the interface and other subsystems.
    Q_INVOKABLE QString getAppSetting(const QString &key, const QString &defaultValue) const;
    Q_INVOKABLE QString getAppSetting(const QString &key) const;
    Q_INVOKABLE void setAppSetting(const QString &key, const QString &value);
    Q_INVOKABLE void sync();

    // Locale, theme and appearance.
    Q_INVOKABLE QString getLocale() const;
    Q_INVOKABLE void setLocale(const QString &locale);
    Q_INVOKABLE QString getThemeId() const;
    Q_INVOKABLE void setThemeId(const QString &themeId);
    Q_INVOKABLE QString getAppearanceMode() const;
    Q_INVOKABLE void setAppearanceMode(const QString &mode);

    // Display tuning and video renderer.
    Q_INVOKABLE double getDisplayBrightness() const;
    Q_INVOKABLE void setDisplayBrightness(double brightness);
    Q_INVOKABLE double getDisplaySaturation() const;
    Q_INVOKABLE void setDisplaySaturation(double saturation);
    Q_INVOKABLE QString getVideoRendererBackend() const;
    Q_INVOKABLE void setVideoRendererBackend(const QString &backend);
    Q_INVOKABLE QString getEffectiveVideoRendererBackend() const;
    Q_INVOKABLE bool videoRendererNativeAvailable() const { return true; }

    // Human-like input variation.
    Q_INVOKABLE bool getAntiDetectionEnabled() const;
    Q_INVOKABLE void setAntiDetectionEnabled(bool enabled);
    Q_INVOKABLE bool getKeymapCoordinateJitterEnabled() const;
    Q_INVOKABLE void setKeymapCoordinateJitterEnabled(bool enabled);
    Q_INVOKABLE int getKeymapCoordinateJitterPercent() const;
    Q_INVOKABLE void setKeymapCoordinateJitterPercent(int percent);
    Q_INVOKABLE bool getKeymapDelayJitterEnabled() const;
    Q_INVOKABLE void setKeymapDelayJitterEnabled(bool enabled);
    Q_INVOKABLE int getKeymapDelayJitterPercent() const;
    Q_INVOKABLE void setKeymapDelayJitterPercent(int percent);
    Q_INVOKABLE bool getMacroCoordinateJitterEnabled() const;
    Q_INVOKABLE void setMacroCoordinateJitterEnabled(bool enabled);
    Q_INVOKABLE int getMacroCoordinateJitterPercent() const;
    Q_INVOKABLE void setMacroCoordinateJitterPercent(int percent);
    Q_INVOKABLE bool getMacroDelayJitterEnabled() const;
    Q_INVOKABLE void setMacroDelayJitterEnabled(bool enabled);
    Q_INVOKABLE int getMacroDelayJitterPercent() const;
    Q_INVOKABLE void setMacroDelayJitterPercent(int percent);
    Q_INVOKABLE bool getGroupControlCoordinateJitterEnabled() const;
    Q_INVOKABLE void setGroupControlCoordinateJitterEnabled(bool enabled);
    Q_INVOKABLE int getGroupControlCoordinateJitterPercent() const;
    Q_INVOKABLE void setGroupControlCoordinateJitterPercent(int percent);
    Q_INVOKABLE int getGroupControlBaseDelayMs() const;
    Q_INVOKABLE void setGroupControlBaseDelayMs(int delayMs);
    Q_INVOKABLE bool getCoordinateJitterEnabled() const;
    Q_INVOKABLE void setCoordinateJitterEnabled(bool enabled);
    Q_INVOKABLE int getCoordinateJitterPercent() const;
    Q_INVOKABLE void setCoordinateJitterPercent(int percent);
    Q_INVOKABLE bool getDelayJitterEnabled() const;
    Q_INVOKABLE void setDelayJitterEnabled(bool enabled);
    Q_INVOKABLE int getDelayJitterPercent() const;
    Q_INVOKABLE void setDelayJitterPercent(int percent);
    Q_INVOKABLE void disableAntiDetectionSettings();

    // Language-model providers, models and API keys: the AI planner's choice
    // and the run-time text and image choices. API keys live in the platform's
    // credential store, never in the settings store, and are never logged.
    Q_INVOKABLE QString getAutomationAiProvider() const;
    Q_INVOKABLE void setAutomationAiProvider(const QString &provider);
    Q_INVOKABLE QString getAutomationAiModel() const;
    Q_INVOKABLE void setAutomationAiModel(const QString &model);
    Q_INVOKABLE QString getAutomationAiApiKeyForProvider(const QString &provider) const;
    Q_INVOKABLE void setAutomationAiApiKeyForProvider(const QString &provider, const QString &apiKey);
    Q_INVOKABLE QString getAutomationAiApiKey() const;
    Q_INVOKABLE void setAutomationAiApiKey(const QString &apiKey);
    Q_INVOKABLE QString getAutomationRuntimeLlmTextProvider() const;
    Q_INVOKABLE void setAutomationRuntimeLlmTextProvider(const QString &provider);
    Q_INVOKABLE QString getAutomationRuntimeLlmTextModel() const;
    Q_INVOKABLE void setAutomationRuntimeLlmTextModel(const QString &model);
    Q_INVOKABLE QString getAutomationRuntimeLlmImageProvider() const;
    Q_INVOKABLE void setAutomationRuntimeLlmImageProvider(const QString &provider);
    Q_INVOKABLE QString getAutomationRuntimeLlmImageModel() const;
    Q_INVOKABLE void setAutomationRuntimeLlmImageModel(const QString &model);
    Q_INVOKABLE QString getAutomationRuntimeLlmTextApiKeyForProvider(const QString &provider) const;
    Q_INVOKABLE void setAutomationRuntimeLlmTextApiKeyForProvider(const QString &provider, const QString &apiKey);
    Q_INVOKABLE QString getAutomationRuntimeLlmImageApiKeyForProvider(const QString &provider) const;
    Q_INVOKABLE void setAutomationRuntimeLlmImageApiKeyForProvider(const QString &provider, const QString &apiKey);
    // Where the run-time nodes reach a provider's interface: the provider's
    // public address until another is written; a blank write restores it.
    Q_INVOKABLE QString getAutomationRuntimeLlmBaseUrlForProvider(const QString &provider) const;
    Q_INVOKABLE void setAutomationRuntimeLlmBaseUrlForProvider(const QString &provider, const QString &url);
    Q_INVOKABLE QStringList automationAiProviderOptions() const;
    Q_INVOKABLE QStringList automationAiModelOptions() const;
    Q_INVOKABLE QStringList automationAiModelOptionsForProvider(const QString &provider) const;
    Q_INVOKABLE QStringList automationRuntimeLlmTextProviderOptions() const;
    Q_INVOKABLE QStringList automationRuntimeLlmImageProviderOptions() const;
    Q_INVOKABLE QStringList automationRuntimeLlmTextModelOptionsForProvider(const QString &provider) const;
    Q_INVOKABLE QStringList automationRuntimeLlmImageModelOptionsForProvider(const QString &provider) const;
    Q_INVOKABLE bool automationRuntimeLlmModelSupportsImageInput(const QString &provider, const QString &model) const;

    // The credential store that keeps the API keys: the platform's own unless
    // one is given here before the keys are first used.
    void setCredentialStore(std::shared_ptr<CredentialStore> store);

    // Diagnostics.
    Q_INVOKABLE bool getDiagnosticLoggingEnabled() const;
    Q_INVOKABLE void setDiagnosticLoggingEnabled(bool enabled);
    bool diagnosticLoggingAvailable() const { return true; }
    Q_INVOKABLE QString getDiagnosticLogFilePath() const;
    Q_INVOKABLE QString getDiagnosticLogExportFileName() const;
    Q_INVOKABLE QString getDiagnosticLogLastError() const;
    Q_INVOKABLE bool exportDiagnosticLog(const QString &targetPath);

    // Data folders.
    Q_INVOKABLE QString getDataRootPath() const;
    Q_INVOKABLE void setDataRootPath(const QString &path);
    Q_INVOKABLE QString getVideoSavePath() const;
    Q_INVOKABLE QString getScreenshotSavePath() const;
    Q_INVOKABLE QString getKeyMappingSavePath() const;
    Q_INVOKABLE QString getMacroSavePath() const;
    Q_INVOKABLE QString getAutoJsSavePath() const;
    Q_INVOKABLE QString getCommonPhraseSavePath() const;
    Q_INVOKABLE QString getDeviceNicknameSavePath() const;
    Q_INVOKABLE QString getDeviceGroupSavePath() const;

    // Data left by earlier versions on the desktop ("KV").
    Q_INVOKABLE bool hasLegacyDesktopPaths() const;
    Q_INVOKABLE bool migrateLegacyData();
    Q_INVOKABLE void setMigrationNoticeDone();
    static QString legacyDataPath();

    // Programs shipped beside Korvan; none of these checks that the file exists.
    static QString adbPath();
    static QString scrcpyServerPath();
    static QString gamepadBridgePath(const QString &abi);

    // Web-service and STUN addresses: environment, then setting, then built-in default.
    Q_INVOKABLE QString getApiBaseUrl() const;
    Q_INVOKABLE void setApiBaseUrl(const QString &url);
    Q_INVOKABLE QString getWsBaseUrl() const;
    Q_INVOKABLE void setWsBaseUrl(const QString &url);
    Q_INVOKABLE QString getWebBaseUrl() const;
    Q_INVOKABLE void setWebBaseUrl(const QString &url);
    Q_INVOKABLE QString getCommunityBaseUrl() const;
    Q_INVOKABLE void setCommunityBaseUrl(const QString &url);
    Q_INVOKABLE QString getWebRtcStunUrl() const;
    Q_INVOKABLE void setWebRtcStunUrl(const QString &url);
    Q_INVOKABLE QString getLocalizedWebUrl(const QString &locale, const QString &route) const;

    Q_INVOKABLE QString currentVersion() const;

    // The newest application information from the web service; the defaults
    // until a first answer arrives.
    AppInfo appInfo() const;
    // Asks the web service for the application information and returns this
    // request's identifier (1 for the first); the answer comes on the main
    // thread as appInfoChanged (on success) and then appInfoRequestFinished.
    Q_INVOKABLE quint64 getAppInfoFromServer();

    // How the web service is reached: `get` sends a GET of a path (with its
    // query) under the REST base and calls `done` once, on `context`'s thread,
    // with the exchange's success and the envelope's data.
    using WebServiceReply = std::function<void(bool success, const QJsonValue &data)>;
    using WebServiceGet = std::function<void(const QString &pathWithQuery, QObject *context, WebServiceReply done)>;
    void setWebServiceGet(WebServiceGet get);
    Q_INVOKABLE QString buildMode() const;
    Q_INVOKABLE QString apiEnvironment() const;

Q_SIGNALS:
    void appSettingChanged(const QString &key, const QString &value);
    void appInfoChanged();
    void appInfoRequestFinished(quint64 requestId, bool success);
    void displayBrightnessChanged();
    void displaySaturationChanged();
    void videoRendererBackendChanged();
    void appearanceModeChanged();
    void automationAiApiKeyChanged();
    void automationAiProviderChanged();
    void automationAiModelChanged();
    void automationRuntimeLlmSettingsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppConfig();

    bool readBool(const char *key, bool defaultValue) const;
    void writeBool(const char *key, bool value);
    int readInt(const char *key, int defaultValue) const;
    void writeInt(const char *key, int value);
    QString dataSubfolder(const char *name) const;

    std::shared_ptr<CredentialStore> credentialStore() const;
    void moveLegacyApiKeys() const;
    QString readSecret(const QString &name) const;
    bool writeSecret(const QString &name, const QString &secret);
    void removeStoredSetting(const QString &key) const;
    // The stored model read by the model rule against `models`.
    QString storedModel(const char *modelKey, const QStringList &models) const;
    // Writes the model the rule chooses when it differs from the stored one.
    bool writeModelIfChanged(const char *modelKey, const QStringList &models, const QString &model);
    QString runtimeApiKey(const char *prefix, const QString &provider) const;
    void setRuntimeApiKey(const char *prefix, const QString &provider, const QString &apiKey);
    void setRuntimeProvider(const char *providerKey, const char *modelKey, const QString &provider, bool image);

    mutable QMutex m_storeLock;
    QSettings *m_store = nullptr;
    mutable QMutex m_credentialLock;
    mutable std::shared_ptr<CredentialStore> m_credentialStore;
    mutable std::atomic<bool> m_legacyKeysChecked{false};

    void applyAppInfoAnswer(quint64 requestId, bool success, const QJsonValue &data);

    mutable QMutex m_appInfoLock;
    AppInfo m_appInfo;
    quint64 m_appInfoRequestCounter = 0;
    WebServiceGet m_webServiceGet;
};
