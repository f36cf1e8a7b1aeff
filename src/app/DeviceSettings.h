#pragma once

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

// On one phone (by build fingerprint and scrcpy server version) the configured
// video codec options failed and the phone's default encoder worked.
struct ScrcpyVideoCodecOptionsCompatibility
{
    QString buildFingerprint;
    QString videoEncoder;
    QString scrcpyVersion;
};

// Settings that belong to one phone, by adb serial: the nickname the user gave
// it, and the codec-options cache of the scrcpy launcher. Both are kept in
// "device_nicknames.json" in the nickname folder of the data root.
// Used on the main thread only.
class DeviceSettings : public QObject
{
    Q_OBJECT

public:
    static constexpr char kFileName[] = "device_nicknames.json";

    static DeviceSettings *instance();
    // Loads the file of the current data root. The program uses instance().
    explicit DeviceSettings(QObject *parent = nullptr);

    static QString nicknameFilePath();

Q_SIGNALS:
    // An empty nickname means the nickname was removed.
    void deviceNicknameChanged(const QString &serial, const QString &nickname);

public:
    Q_INVOKABLE QString getDeviceNickname(const QString &serial) const;
    Q_INVOKABLE void setDeviceNickname(const QString &serial, const QString &nickname);
    Q_INVOKABLE void removeDeviceNickname(const QString &serial);
    Q_INVOKABLE void clearAllDeviceNicknames();
    Q_INVOKABLE QStringList getAllDeviceSerials() const;
    Q_INVOKABLE void clearScrcpyVideoCodecOptionsCompatibility(const QString &serial);
    Q_INVOKABLE void sync();

    bool findScrcpyVideoCodecOptionsCompatibility(const QString &serial, const QString &buildFingerprint,
                                                  const QString &scrcpyVersion, QString *videoEncoder) const;
    void saveScrcpyVideoCodecOptionsIncompatibility(const QString &serial, const QString &buildFingerprint,
                                                    const QString &videoEncoder, const QString &scrcpyVersion);

private:
    void loadFromFile();
    void saveToFile();

    QMap<QString, QString> m_nicknames;
    QMap<QString, ScrcpyVideoCodecOptionsCompatibility> m_codecOptionsCache;
};
