#include "app/AppConfig.h"

#include "KorvanBuildConfig.h"
#include "app/FolderCopy.h"
#include "app/GStreamerSetup.h"
#include "app/KorvanLogging.h"
#include "app/LanguageModelCatalog.h"
#include "app/LogCategories.h"
#include "app/SettingValue.h"
#include "app/WebAddress.h"
#include "platform/CredentialStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEvent>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QMutexLocker>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

constexpr double kMinBrightness = -0.25;
constexpr double kMaxBrightness = 0.25;
constexpr double kMinSaturation = 0.0;
constexpr double kMaxSaturation = 2.0;
constexpr int kDefaultJitterPercent = 2;

constexpr char kAiProviderKey[] = "automation_ai_provider";
constexpr char kAiModelKey[] = "automation_ai_model";
constexpr char kAiApiKeyPrefix[] = "automation_ai_api_key_";
// Where versions before per-provider keys kept the "openai" key.
constexpr char kOlderAiApiKey[] = "automation_ai_api_key";
constexpr char kRuntimeTextProviderKey[] = "automation_runtime_llm_text_provider";
constexpr char kRuntimeTextModelKey[] = "automation_runtime_llm_text_model";
constexpr char kRuntimeImageProviderKey[] = "automation_runtime_llm_image_provider";
constexpr char kRuntimeImageModelKey[] = "automation_runtime_llm_image_model";
constexpr char kRuntimeTextApiKeyPrefix[] = "automation_runtime_llm_text_api_key_";
constexpr char kRuntimeImageApiKeyPrefix[] = "automation_runtime_llm_image_api_key_";
constexpr char kRuntimeBaseUrlPrefix[] = "automation_runtime_llm_base_url_";

QString storeKey(const QString &key)
{
    return QLatin1String(AppConfig::kGroup) + u'/' + key;
}

QString applicationFolder()
{
    return QCoreApplication::applicationDirPath();
}

struct AddressSetting
{
    const char *environmentVariable;
    const char *settingKey;
    const char *builtInDefault;
};

constexpr AddressSetting kApiAddress{"KORVAN_API_BASE_URL", "api_base_url", KorvanBuildConfig::kDefaultApiBaseUrl};
constexpr AddressSetting kWsAddress{"KORVAN_WS_BASE_URL", "ws_base_url", KorvanBuildConfig::kDefaultWsBaseUrl};
constexpr AddressSetting kWebAddress{"KORVAN_WEB_BASE_URL", "web_base_url", KorvanBuildConfig::kDefaultWebBaseUrl};
constexpr AddressSetting kCommunityAddress{"KORVAN_COMMUNITY_BASE_URL", "community_base_url",
                                           KorvanBuildConfig::kDefaultCommunityBaseUrl};
constexpr AddressSetting kStunAddress{"KORVAN_WEBRTC_STUN_URL", "webrtc_stun_url", KorvanBuildConfig::kDefaultStunUrl};

} // namespace

AppConfig *AppConfig::instance()
{
    // Created on first use and kept until the process ends.
    static AppConfig *const config = new AppConfig;
    return config;
}

AppConfig::AppConfig()
    : QObject(nullptr)
    , m_store(new QSettings(QLatin1String(kOrganization), QLatin1String(kApplication), this))
{
    m_store->installEventFilter(this);
    KorvanLogging::initialize(getDiagnosticLoggingEnabled());
    GStreamerSetup::prepare(applicationFolder());
}

AppConfig::~AppConfig()
{
    QMutexLocker locker(&m_storeLock);
    if (m_store) {
        m_store->sync();
        m_store->removeEventFilter(this);
        m_store = nullptr;
    }
}

bool AppConfig::eventFilter(QObject *watched, QEvent *event)
{
    // The store schedules its deferred flush with an update request; flush it
    // under the lock so the store is never written concurrently.
    if (event->type() == QEvent::UpdateRequest) {
        QMutexLocker locker(&m_storeLock);
        if (m_store && watched == m_store) {
            m_store->sync();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

QString AppConfig::getAppSetting(const QString &key, const QString &defaultValue) const
{
    QMutexLocker locker(&m_storeLock);
    if (!m_store)
        return defaultValue;
    return m_store->value(storeKey(key), defaultValue).toString();
}

QString AppConfig::getAppSetting(const QString &key) const
{
    return getAppSetting(key, QString());
}

void AppConfig::setAppSetting(const QString &key, const QString &value)
{
    {
        QMutexLocker locker(&m_storeLock);
        if (!m_store)
            return;
        m_store->setValue(storeKey(key), value);
        m_store->sync();
    }
    Q_EMIT appSettingChanged(key, value);
}

void AppConfig::sync()
{
    {
        QMutexLocker locker(&m_storeLock);
        if (m_store)
            m_store->sync();
    }
    KV_DEBUG(logUi) << "AppConfig synced to disk";
}

bool AppConfig::readBool(const char *key, bool defaultValue) const
{
    return SettingValue::toBool(getAppSetting(QLatin1String(key), SettingValue::fromBool(defaultValue)));
}

void AppConfig::writeBool(const char *key, bool value)
{
    setAppSetting(QLatin1String(key), SettingValue::fromBool(value));
}

int AppConfig::readInt(const char *key, int defaultValue) const
{
    return SettingValue::toInt(getAppSetting(QLatin1String(key), QString::number(defaultValue)));
}

void AppConfig::writeInt(const char *key, int value)
{
    setAppSetting(QLatin1String(key), QString::number(value));
}

// ---- Locale, theme and appearance

QString AppConfig::getLocale() const
{
    return getAppSetting(QStringLiteral("locale"), QLocale::system().name());
}

void AppConfig::setLocale(const QString &locale)
{
    setAppSetting(QStringLiteral("locale"), locale);
}

QString AppConfig::getThemeId() const
{
    return getAppSetting(QStringLiteral("theme_id"), QStringLiteral("graphiteBlue"));
}

void AppConfig::setThemeId(const QString &themeId)
{
    setAppSetting(QStringLiteral("theme_id"), themeId);
}

QString AppConfig::getAppearanceMode() const
{
    return SettingValue::normalizeAppearanceMode(getAppSetting(QStringLiteral("appearance_mode"), QStringLiteral("system")));
}

void AppConfig::setAppearanceMode(const QString &mode)
{
    const QString normalized = SettingValue::normalizeAppearanceMode(mode);
    if (normalized == getAppearanceMode())
        return;
    setAppSetting(QStringLiteral("appearance_mode"), normalized);
    Q_EMIT appearanceModeChanged();
}

// ---- Display tuning and video renderer

double AppConfig::getDisplayBrightness() const
{
    const double value = SettingValue::toReal(getAppSetting(QStringLiteral("display_brightness"), QStringLiteral("0.0")));
    return std::clamp(value, kMinBrightness, kMaxBrightness);
}

void AppConfig::setDisplayBrightness(double brightness)
{
    const double value = std::isfinite(brightness) ? std::clamp(brightness, kMinBrightness, kMaxBrightness) : 0.0;
    setAppSetting(QStringLiteral("display_brightness"), SettingValue::fromReal(value));
    Q_EMIT displayBrightnessChanged();
}

double AppConfig::getDisplaySaturation() const
{
    const double value = SettingValue::toReal(getAppSetting(QStringLiteral("display_saturation"), QStringLiteral("1.0")));
    return std::clamp(value, kMinSaturation, kMaxSaturation);
}

void AppConfig::setDisplaySaturation(double saturation)
{
    const double value = std::isfinite(saturation) ? std::clamp(saturation, kMinSaturation, kMaxSaturation) : 1.0;
    setAppSetting(QStringLiteral("display_saturation"), SettingValue::fromReal(value));
    Q_EMIT displaySaturationChanged();
}

QString AppConfig::getVideoRendererBackend() const
{
    return normalizeVideoRendererBackend(getAppSetting(QStringLiteral("video_renderer_backend"), QStringLiteral("native")));
}

void AppConfig::setVideoRendererBackend(const QString &backend)
{
    const QString normalized = normalizeVideoRendererBackend(backend);
    if (normalized == getVideoRendererBackend())
        return;
    setAppSetting(QStringLiteral("video_renderer_backend"), normalized);
    Q_EMIT videoRendererBackendChanged();
}

QString AppConfig::getEffectiveVideoRendererBackend() const
{
    return getVideoRendererBackend() == QLatin1String("opengl") ? QStringLiteral("opengl") : QStringLiteral("native");
}

// ---- Human-like input variation

bool AppConfig::getAntiDetectionEnabled() const { return readBool("anti_detection_enabled", false); }
void AppConfig::setAntiDetectionEnabled(bool enabled) { writeBool("anti_detection_enabled", enabled); }
bool AppConfig::getKeymapCoordinateJitterEnabled() const { return readBool("keymap_coordinate_jitter_enabled", false); }
void AppConfig::setKeymapCoordinateJitterEnabled(bool enabled) { writeBool("keymap_coordinate_jitter_enabled", enabled); }
int AppConfig::getKeymapCoordinateJitterPercent() const { return readInt("keymap_coordinate_jitter_percent", kDefaultJitterPercent); }
void AppConfig::setKeymapCoordinateJitterPercent(int percent) { writeInt("keymap_coordinate_jitter_percent", percent); }
bool AppConfig::getKeymapDelayJitterEnabled() const { return readBool("keymap_delay_jitter_enabled", false); }
void AppConfig::setKeymapDelayJitterEnabled(bool enabled) { writeBool("keymap_delay_jitter_enabled", enabled); }
int AppConfig::getKeymapDelayJitterPercent() const { return readInt("keymap_delay_jitter_percent", kDefaultJitterPercent); }
void AppConfig::setKeymapDelayJitterPercent(int percent) { writeInt("keymap_delay_jitter_percent", percent); }
bool AppConfig::getMacroCoordinateJitterEnabled() const { return readBool("macro_coordinate_jitter_enabled", false); }
void AppConfig::setMacroCoordinateJitterEnabled(bool enabled) { writeBool("macro_coordinate_jitter_enabled", enabled); }
int AppConfig::getMacroCoordinateJitterPercent() const { return readInt("macro_coordinate_jitter_percent", kDefaultJitterPercent); }
void AppConfig::setMacroCoordinateJitterPercent(int percent) { writeInt("macro_coordinate_jitter_percent", percent); }
bool AppConfig::getMacroDelayJitterEnabled() const { return readBool("macro_delay_jitter_enabled", false); }
void AppConfig::setMacroDelayJitterEnabled(bool enabled) { writeBool("macro_delay_jitter_enabled", enabled); }
int AppConfig::getMacroDelayJitterPercent() const { return readInt("macro_delay_jitter_percent", kDefaultJitterPercent); }
void AppConfig::setMacroDelayJitterPercent(int percent) { writeInt("macro_delay_jitter_percent", percent); }
bool AppConfig::getGroupControlCoordinateJitterEnabled() const { return readBool("group_control_coordinate_jitter_enabled", false); }
void AppConfig::setGroupControlCoordinateJitterEnabled(bool enabled) { writeBool("group_control_coordinate_jitter_enabled", enabled); }
int AppConfig::getGroupControlCoordinateJitterPercent() const { return readInt("group_control_coordinate_jitter_percent", kDefaultJitterPercent); }
void AppConfig::setGroupControlCoordinateJitterPercent(int percent) { writeInt("group_control_coordinate_jitter_percent", percent); }
int AppConfig::getGroupControlBaseDelayMs() const { return readInt("group_control_base_delay_ms", 0); }
void AppConfig::setGroupControlBaseDelayMs(int delayMs) { writeInt("group_control_base_delay_ms", std::max(delayMs, 0)); }
int AppConfig::getCoordinateJitterPercent() const { return readInt("coordinate_jitter_percent", kDefaultJitterPercent); }
void AppConfig::setCoordinateJitterPercent(int percent) { writeInt("coordinate_jitter_percent", percent); }
int AppConfig::getDelayJitterPercent() const { return readInt("delay_jitter_percent", kDefaultJitterPercent); }
void AppConfig::setDelayJitterPercent(int percent) { writeInt("delay_jitter_percent", percent); }
void AppConfig::setCoordinateJitterEnabled(bool enabled) { writeBool("coordinate_jitter_enabled", enabled); }
void AppConfig::setDelayJitterEnabled(bool enabled) { writeBool("delay_jitter_enabled", enabled); }

// The two general switches of the earlier settings layout follow the master
// switch until they are written themselves.
bool AppConfig::getCoordinateJitterEnabled() const
{
    const QString stored = getAppSetting(QStringLiteral("coordinate_jitter_enabled"));
    return stored.isEmpty() ? getAntiDetectionEnabled() : SettingValue::toBool(stored);
}

bool AppConfig::getDelayJitterEnabled() const
{
    const QString stored = getAppSetting(QStringLiteral("delay_jitter_enabled"));
    return stored.isEmpty() ? getAntiDetectionEnabled() : SettingValue::toBool(stored);
}

void AppConfig::disableAntiDetectionSettings()
{
    for (const char *key : {"anti_detection_enabled", "keymap_coordinate_jitter_enabled", "keymap_delay_jitter_enabled",
                            "macro_coordinate_jitter_enabled", "macro_delay_jitter_enabled",
                            "group_control_coordinate_jitter_enabled"})
        writeBool(key, false);
}

// ---- Language-model settings

QString AppConfig::getAutomationAiProvider() const
{
    return LanguageModelCatalog::normalizeProvider(
        getAppSetting(QLatin1String(kAiProviderKey), QLatin1String(LanguageModelCatalog::kDefaultProvider)));
}

void AppConfig::setAutomationAiProvider(const QString &provider)
{
    const QString normalized = LanguageModelCatalog::normalizeProvider(provider);
    if (normalized == getAutomationAiProvider())
        return;
    setAppSetting(QLatin1String(kAiProviderKey), normalized);
    Q_EMIT automationAiProviderChanged();
}

QString AppConfig::storedModel(const char *modelKey, const QStringList &models) const
{
    return LanguageModelCatalog::chooseModel(
        getAppSetting(QLatin1String(modelKey), QLatin1String(LanguageModelCatalog::kFallbackModel)), models);
}

bool AppConfig::writeModelIfChanged(const char *modelKey, const QStringList &models, const QString &model)
{
    const QString chosen = LanguageModelCatalog::chooseModel(model, models);
    if (chosen == storedModel(modelKey, models))
        return false;
    setAppSetting(QLatin1String(modelKey), chosen);
    return true;
}

QString AppConfig::getAutomationAiModel() const
{
    return storedModel(kAiModelKey, LanguageModelCatalog::textModels(getAutomationAiProvider()));
}

void AppConfig::setAutomationAiModel(const QString &model)
{
    if (writeModelIfChanged(kAiModelKey, LanguageModelCatalog::textModels(getAutomationAiProvider()), model))
        Q_EMIT automationAiModelChanged();
}

QString AppConfig::getAutomationAiApiKeyForProvider(const QString &provider) const
{
    const QString normalized = LanguageModelCatalog::normalizeProvider(provider);
    const QString key = readSecret(QLatin1String(kAiApiKeyPrefix) + normalized);
    if (key.isEmpty() && normalized == QLatin1String("openai"))
        return readSecret(QLatin1String(kOlderAiApiKey));
    return key;
}

void AppConfig::setAutomationAiApiKeyForProvider(const QString &provider, const QString &apiKey)
{
    const QString normalized = LanguageModelCatalog::normalizeProvider(provider);
    const QString key = apiKey.trimmed();
    const QString entry = QLatin1String(kAiApiKeyPrefix) + normalized;
    const bool openAi = normalized == QLatin1String("openai");
    const bool entryDiffers = key != readSecret(entry);
    const bool olderDiffers = openAi && key != readSecret(QLatin1String(kOlderAiApiKey));
    if (!entryDiffers && !olderDiffers)
        return;
    // A store that refuses the entry leaves the previous key in place.
    if (!writeSecret(entry, key))
        return;
    if (openAi)
        writeSecret(QLatin1String(kOlderAiApiKey), key);
    Q_EMIT automationAiApiKeyChanged();
}

QString AppConfig::getAutomationAiApiKey() const
{
    return getAutomationAiApiKeyForProvider(getAutomationAiProvider());
}

void AppConfig::setAutomationAiApiKey(const QString &apiKey)
{
    setAutomationAiApiKeyForProvider(getAutomationAiProvider(), apiKey);
}

QString AppConfig::getAutomationRuntimeLlmTextProvider() const
{
    return LanguageModelCatalog::normalizeProvider(getAppSetting(
        QLatin1String(kRuntimeTextProviderKey), QLatin1String(LanguageModelCatalog::kDefaultProvider)));
}

void AppConfig::setAutomationRuntimeLlmTextProvider(const QString &provider)
{
    setRuntimeProvider(kRuntimeTextProviderKey, kRuntimeTextModelKey, provider, false);
}

QString AppConfig::getAutomationRuntimeLlmTextModel() const
{
    return storedModel(kRuntimeTextModelKey, LanguageModelCatalog::textModels(getAutomationRuntimeLlmTextProvider()));
}

void AppConfig::setAutomationRuntimeLlmTextModel(const QString &model)
{
    if (writeModelIfChanged(kRuntimeTextModelKey,
                            LanguageModelCatalog::textModels(getAutomationRuntimeLlmTextProvider()), model))
        Q_EMIT automationRuntimeLlmSettingsChanged();
}

QString AppConfig::getAutomationRuntimeLlmImageProvider() const
{
    return LanguageModelCatalog::normalizeImageProvider(getAppSetting(
        QLatin1String(kRuntimeImageProviderKey), QLatin1String(LanguageModelCatalog::kDefaultProvider)));
}

void AppConfig::setAutomationRuntimeLlmImageProvider(const QString &provider)
{
    setRuntimeProvider(kRuntimeImageProviderKey, kRuntimeImageModelKey, provider, true);
}

QString AppConfig::getAutomationRuntimeLlmImageModel() const
{
    return storedModel(kRuntimeImageModelKey,
                       LanguageModelCatalog::imageModels(getAutomationRuntimeLlmImageProvider()));
}

void AppConfig::setAutomationRuntimeLlmImageModel(const QString &model)
{
    if (writeModelIfChanged(kRuntimeImageModelKey,
                            LanguageModelCatalog::imageModels(getAutomationRuntimeLlmImageProvider()), model))
        Q_EMIT automationRuntimeLlmSettingsChanged();
}

void AppConfig::setRuntimeProvider(const char *providerKey, const char *modelKey, const QString &provider, bool image)
{
    const QString normalized = image ? LanguageModelCatalog::normalizeImageProvider(provider)
                                     : LanguageModelCatalog::normalizeProvider(provider);
    const QString current = image ? getAutomationRuntimeLlmImageProvider() : getAutomationRuntimeLlmTextProvider();
    if (normalized == current)
        return;
    setAppSetting(QLatin1String(providerKey), normalized);
    // The model is chosen again from the current one, read against the new provider.
    const QString currentModel = image ? getAutomationRuntimeLlmImageModel() : getAutomationRuntimeLlmTextModel();
    const QStringList models = image ? LanguageModelCatalog::imageModels(normalized)
                                     : LanguageModelCatalog::textModels(normalized);
    setAppSetting(QLatin1String(modelKey), LanguageModelCatalog::chooseModel(currentModel, models));
    Q_EMIT automationRuntimeLlmSettingsChanged();
}

QString AppConfig::runtimeApiKey(const char *prefix, const QString &provider) const
{
    return readSecret(QLatin1String(prefix) + LanguageModelCatalog::normalizeProvider(provider));
}

void AppConfig::setRuntimeApiKey(const char *prefix, const QString &provider, const QString &apiKey)
{
    const QString entry = QLatin1String(prefix) + LanguageModelCatalog::normalizeProvider(provider);
    const QString key = apiKey.trimmed();
    if (key == readSecret(entry))
        return;
    if (writeSecret(entry, key))
        Q_EMIT automationRuntimeLlmSettingsChanged();
}

QString AppConfig::getAutomationRuntimeLlmTextApiKeyForProvider(const QString &provider) const
{
    return runtimeApiKey(kRuntimeTextApiKeyPrefix, provider);
}

void AppConfig::setAutomationRuntimeLlmTextApiKeyForProvider(const QString &provider, const QString &apiKey)
{
    setRuntimeApiKey(kRuntimeTextApiKeyPrefix, provider, apiKey);
}

QString AppConfig::getAutomationRuntimeLlmImageApiKeyForProvider(const QString &provider) const
{
    return runtimeApiKey(kRuntimeImageApiKeyPrefix, provider);
}

void AppConfig::setAutomationRuntimeLlmImageApiKeyForProvider(const QString &provider, const QString &apiKey)
{
    setRuntimeApiKey(kRuntimeImageApiKeyPrefix, provider, apiKey);
}

QString AppConfig::getAutomationRuntimeLlmBaseUrlForProvider(const QString &provider) const
{
    const QString normalized = LanguageModelCatalog::normalizeProvider(provider);
    const QString stored = getAppSetting(QLatin1String(kRuntimeBaseUrlPrefix) + normalized).trimmed();
    return stored.isEmpty() ? LanguageModelCatalog::defaultBaseUrl(normalized) : stored;
}

void AppConfig::setAutomationRuntimeLlmBaseUrlForProvider(const QString &provider, const QString &url)
{
    const QString normalized = LanguageModelCatalog::normalizeProvider(provider);
    const QString key = QLatin1String(kRuntimeBaseUrlPrefix) + normalized;
    const QString address = url.trimmed();
    const QString before = getAutomationRuntimeLlmBaseUrlForProvider(normalized);
    if (address.isEmpty())
        removeStoredSetting(key);
    else if (address != getAppSetting(key))
        setAppSetting(key, address);
    if (getAutomationRuntimeLlmBaseUrlForProvider(normalized) != before)
        Q_EMIT automationRuntimeLlmSettingsChanged();
}

QStringList AppConfig::automationAiProviderOptions() const
{
    return LanguageModelCatalog::providers();
}

QStringList AppConfig::automationAiModelOptions() const
{
    return LanguageModelCatalog::textModels(getAutomationAiProvider());
}

QStringList AppConfig::automationAiModelOptionsForProvider(const QString &provider) const
{
    return LanguageModelCatalog::textModels(provider);
}

QStringList AppConfig::automationRuntimeLlmTextProviderOptions() const
{
    return LanguageModelCatalog::providers();
}

QStringList AppConfig::automationRuntimeLlmImageProviderOptions() const
{
    QStringList options;
    for (const QString &provider : LanguageModelCatalog::providers()) {
        if (!LanguageModelCatalog::imageModels(provider).isEmpty())
            options.append(provider);
    }
    return options;
}

QStringList AppConfig::automationRuntimeLlmTextModelOptionsForProvider(const QString &provider) const
{
    return LanguageModelCatalog::textModels(provider);
}

QStringList AppConfig::automationRuntimeLlmImageModelOptionsForProvider(const QString &provider) const
{
    return LanguageModelCatalog::imageModels(provider);
}

bool AppConfig::automationRuntimeLlmModelSupportsImageInput(const QString &provider, const QString &model) const
{
    return LanguageModelCatalog::imageModels(provider).contains(model.trimmed());
}

// ---- API keys in the credential store

void AppConfig::setCredentialStore(std::shared_ptr<CredentialStore> store)
{
    QMutexLocker locker(&m_credentialLock);
    m_credentialStore = std::move(store);
    m_legacyKeysChecked = false;
}

std::shared_ptr<CredentialStore> AppConfig::credentialStore() const
{
    std::shared_ptr<CredentialStore> store;
    {
        QMutexLocker locker(&m_credentialLock);
        if (!m_credentialStore)
            m_credentialStore = CredentialStore::createPlatformStore(QLatin1String(kOrganization));
        store = m_credentialStore;
    }
    if (!m_legacyKeysChecked.exchange(true))
        moveLegacyApiKeys();
    return store;
}

// On the first use of the credential store every key an earlier version left
// in clear is moved, not only the ones read later, so that no clear copy
// lingers for a provider that is never used again.
void AppConfig::moveLegacyApiKeys() const
{
    QStringList names{QLatin1String(kOlderAiApiKey)};
    for (const QString &provider : LanguageModelCatalog::providers()) {
        for (const char *prefix : {kAiApiKeyPrefix, kRuntimeTextApiKeyPrefix, kRuntimeImageApiKeyPrefix})
            names.append(QLatin1String(prefix) + provider);
    }
    for (const QString &name : std::as_const(names)) {
        bool inClear = false;
        {
            QMutexLocker locker(&m_storeLock);
            inClear = m_store && m_store->contains(storeKey(name));
        }
        if (inClear)
            readSecret(name);
    }
}

void AppConfig::removeStoredSetting(const QString &key) const
{
    QMutexLocker locker(&m_storeLock);
    if (!m_store || !m_store->contains(storeKey(key)))
        return;
    m_store->remove(storeKey(key));
    m_store->sync();
}

// Log lines name the entry, never its value.
QString AppConfig::readSecret(const QString &name) const
{
    const std::shared_ptr<CredentialStore> store = credentialStore();
    const CredentialStore::ReadResult result = store->read(name);
    if (!result.ok) {
        // Bindings read keys often; one warning per process is enough.
        static std::atomic<bool> warned{false};
        if (!warned.exchange(true))
            qCWarning(logUi) << "API key" << name << "could not be read from the credential store:" << result.error;
        return {};
    }
    if (result.found)
        return result.secret.trimmed();

    // Earlier versions kept keys in clear in the settings store: move such a
    // key into the credential store and drop the clear copy once it is there.
    const QString legacy = getAppSetting(name).trimmed();
    if (legacy.isEmpty())
        return {};
    const CredentialStore::WriteResult moved = store->write(name, legacy);
    if (moved.ok) {
        removeStoredSetting(name);
        qCInfo(logUi) << "API key" << name << "moved from the settings store to the credential store";
    } else {
        // The clear copy stays readable until a later start can move it.
        static std::atomic<bool> warned{false};
        if (!warned.exchange(true))
            qCWarning(logUi) << "API key" << name << "could not be moved to the credential store:" << moved.error;
    }
    return legacy;
}

bool AppConfig::writeSecret(const QString &name, const QString &secret)
{
    const std::shared_ptr<CredentialStore> store = credentialStore();
    const CredentialStore::WriteResult result = secret.isEmpty() ? store->remove(name) : store->write(name, secret);
    if (!result.ok) {
        qCWarning(logUi) << "API key" << name << "could not be saved in the credential store:" << result.error;
        return false;
    }
    // No clear copy of an earlier version may outlive the new value.
    removeStoredSetting(name);
    return true;
}

// ---- Diagnostics

bool AppConfig::getDiagnosticLoggingEnabled() const
{
    return readBool("diagnostic_logging_enabled", true);
}

void AppConfig::setDiagnosticLoggingEnabled(bool enabled)
{
    writeBool("diagnostic_logging_enabled", enabled);
    KorvanLogging::setDiagnosticsEnabled(enabled);
}

QString AppConfig::getDiagnosticLogFilePath() const { return KorvanLogging::diagnosticLogFilePath(); }
QString AppConfig::getDiagnosticLogExportFileName() const { return KorvanLogging::diagnosticLogExportFileName(); }
QString AppConfig::getDiagnosticLogLastError() const { return KorvanLogging::lastError(); }
bool AppConfig::exportDiagnosticLog(const QString &targetPath) { return KorvanLogging::exportDiagnosticLog(targetPath); }

// ---- Data folders

QString AppConfig::getDataRootPath() const
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return getAppSetting(QStringLiteral("data_root_path"), documents + QStringLiteral("/Korvan-Veviv"));
}

void AppConfig::setDataRootPath(const QString &path)
{
    setAppSetting(QStringLiteral("data_root_path"), path);
}

QString AppConfig::dataSubfolder(const char *name) const
{
    return getDataRootPath() + u'/' + QLatin1String(name);
}

QString AppConfig::getVideoSavePath() const { return dataSubfolder("Videos"); }
QString AppConfig::getScreenshotSavePath() const { return dataSubfolder("Screenshots"); }
QString AppConfig::getKeyMappingSavePath() const { return dataSubfolder("KeyMap"); }
QString AppConfig::getMacroSavePath() const { return dataSubfolder("Macros"); }
QString AppConfig::getAutoJsSavePath() const { return dataSubfolder("AutoJS"); }
QString AppConfig::getCommonPhraseSavePath() const { return dataSubfolder("CommonPhrase"); }
QString AppConfig::getDeviceNicknameSavePath() const { return dataSubfolder("DeviceNickname"); }
QString AppConfig::getDeviceGroupSavePath() const { return dataSubfolder("DeviceGroup"); }

// ---- Legacy data

QString AppConfig::legacyDataPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QStringLiteral("/KV");
}

bool AppConfig::hasLegacyDesktopPaths() const
{
    if (readBool("migration_notice_done", false))
        return false;
    return QFileInfo(legacyDataPath()).isDir();
}

void AppConfig::setMigrationNoticeDone()
{
    writeBool("migration_notice_done", true);
}

bool AppConfig::migrateLegacyData()
{
    const QString source = legacyDataPath();
    const QString target = getDataRootPath();
    if (!QFileInfo(source).isDir()) {
        KV_DEBUG(logUi) << "Legacy KV folder not found at:" << source;
        return false;
    }
    const bool ok = FolderCopy::copyRecursively(source, target);
    KV_DEBUG(logUi) << "Legacy data migration" << (ok ? "succeeded" : "failed") << "src:" << source << "dst:" << target;
    return ok;
}

// ---- Shipped programs

QString AppConfig::adbPath()
{
    static const QString path = [] {
        const QString resolved = applicationFolder() + QStringLiteral("/third_party/adb/")
                                 + QLatin1String(KorvanBuildConfig::kPlatformFolder) + QStringLiteral("/adb");
        KV_DEBUG(logUi) << "AppConfig::adbPath() resolved to:" << resolved;
        return resolved;
    }();
    return path;
}

QString AppConfig::scrcpyServerPath()
{
    static const QString path = applicationFolder() + QStringLiteral("/../Resources/third_party/scrcpy-server-v3.3.4");
    return path;
}

QString AppConfig::gamepadBridgePath(const QString &abi)
{
    return applicationFolder() + QStringLiteral("/../Resources/third_party/korvan-gamepad-bridge/") + abi
           + QStringLiteral("/korvan_gamepad_bridge");
}

// ---- Web-service addresses

namespace {

QString effectiveAddress(const AppConfig &config, const AddressSetting &address)
{
    return WebAddress::effective(qgetenv(address.environmentVariable),
                                 config.getAppSetting(QLatin1String(address.settingKey),
                                                      QLatin1String(address.builtInDefault)));
}

} // namespace

QString AppConfig::getApiBaseUrl() const { return effectiveAddress(*this, kApiAddress); }
void AppConfig::setApiBaseUrl(const QString &url) { setAppSetting(QLatin1String(kApiAddress.settingKey), url.trimmed()); }
QString AppConfig::getWsBaseUrl() const { return effectiveAddress(*this, kWsAddress); }
void AppConfig::setWsBaseUrl(const QString &url) { setAppSetting(QLatin1String(kWsAddress.settingKey), url.trimmed()); }
QString AppConfig::getWebBaseUrl() const { return effectiveAddress(*this, kWebAddress); }
void AppConfig::setWebBaseUrl(const QString &url) { setAppSetting(QLatin1String(kWebAddress.settingKey), url.trimmed()); }
QString AppConfig::getCommunityBaseUrl() const { return effectiveAddress(*this, kCommunityAddress); }
void AppConfig::setCommunityBaseUrl(const QString &url) { setAppSetting(QLatin1String(kCommunityAddress.settingKey), url.trimmed()); }
QString AppConfig::getWebRtcStunUrl() const { return effectiveAddress(*this, kStunAddress); }
void AppConfig::setWebRtcStunUrl(const QString &url) { setAppSetting(QLatin1String(kStunAddress.settingKey), url.trimmed()); }

QString AppConfig::getLocalizedWebUrl(const QString &locale, const QString &route) const
{
    const QString base = getWebBaseUrl();
    const std::optional<QString> url = WebAddress::localizedUrl(base, locale, route);
    if (!url) {
        qWarning() << "Unsupported localized KorvanWeb route:" << route;
        return base;
    }
    return *url;
}

QString AppConfig::currentVersion() const
{
    return QLatin1String(KorvanBuildConfig::kVersion);
}

QString AppConfig::buildMode() const
{
    return QStringLiteral("Release Build");
}

QString AppConfig::apiEnvironment() const
{
    return getApiBaseUrl().toLower().contains(QLatin1String(KorvanBuildConfig::kProductionApiHost))
               ? QStringLiteral("Production Server")
               : QStringLiteral("Development Server");
}
