#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>

class SoftwareUpdateBridge;

// The self-update service: holds the update descriptor the web service offered
// for this client, checks it, publishes a state and a message, and drives the
// platform's software update bridge. Main thread only.
class DesktopUpdateManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool available READ available NOTIFY statusChanged)
    Q_PROPERTY(bool supported READ supported CONSTANT)
    Q_PROPERTY(bool storeManaged READ storeManaged CONSTANT)
    Q_PROPERTY(QString storeUpdateUrl READ storeUpdateUrl CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY statusChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString state READ state NOTIFY statusChanged)
    Q_PROPERTY(QString message READ message NOTIFY statusChanged)
    Q_PROPERTY(QString targetVersion READ targetVersion NOTIFY statusChanged)

public:
    static DesktopUpdateManager *instance();
    // A manager over the given bridge (the platform's for the process-wide one).
    explicit DesktopUpdateManager(std::unique_ptr<SoftwareUpdateBridge> bridge, QObject *parent = nullptr);
    ~DesktopUpdateManager() override;

    // Client identity sent with the application-information request and
    // required of a descriptor.
    static QString currentPlatform();
    static QString currentArchitecture();
    static QString currentDistribution();
    // Architecture names as the service spells them.
    static QString normalizeArchitecture(const QString &reported);

    // Why a descriptor is refused, or empty when it is accepted. `provider` is
    // what the platform installs with (empty: nothing).
    static QString descriptorRejection(const QVariantMap &descriptor, const QString &provider);

    bool available() const { return !m_descriptor.isEmpty(); }
    bool supported() const { return true; }
    bool storeManaged() const { return currentDistribution() == QLatin1String("store"); }
    QString storeUpdateUrl() const;
    bool busy() const;
    double progress() const { return m_progress; }
    QString state() const { return m_state; }
    QString message() const { return m_message; }
    QString targetVersion() const;

    Q_INVOKABLE void configure(const QVariantMap &descriptor);
    Q_INVOKABLE void startUpdate();
    Q_INVOKABLE void cancel();
    // The unattended update the start-up update window shows.
    void startStartupUpdate();

Q_SIGNALS:
    void statusChanged();
    void progressChanged();

private:
    void setStatus(const QString &state, const QString &message);
    void applyPhase(int phase);

    std::unique_ptr<SoftwareUpdateBridge> m_bridge;
    QVariantMap m_descriptor;
    QString m_state = QStringLiteral("idle");
    QString m_message;
    double m_progress = 0.0;
};
