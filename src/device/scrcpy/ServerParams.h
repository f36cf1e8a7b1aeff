#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

// The options of one scrcpy server launch for one phone. The owning Device
// keeps its instances for its whole life and reuses them for every launch.
class ServerParams : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool gamepadUhidEnabled READ gamepadUhidEnabled WRITE setGamepadUhidEnabled NOTIFY gamepadUhidEnabledChanged)
    Q_PROPERTY(int maxSize READ maxSize WRITE setMaxSize NOTIFY maxSizeChanged)
    Q_PROPERTY(int maxFps READ maxFps WRITE setMaxFps NOTIFY maxFpsChanged)
    Q_PROPERTY(int bitRate READ bitRate WRITE setBitRate NOTIFY bitRateChanged)
    Q_PROPERTY(int keyframeInterval READ keyframeInterval WRITE setKeyframeInterval NOTIFY keyframeIntervalChanged)
    Q_PROPERTY(QString deviceSerial READ deviceSerial WRITE setDeviceSerial NOTIFY deviceSerialChanged)
    Q_PROPERTY(QString socketName READ socketName WRITE setSocketName NOTIFY socketNameChanged)
    Q_PROPERTY(bool audio READ audio WRITE setAudio NOTIFY audioChanged)

public:
    static constexpr int kDefaultBitRate = 2000000;
    static constexpr int kDefaultMaxSize = 280;
    static constexpr int kDefaultKeyframeInterval = 30;

    explicit ServerParams(QObject *parent = nullptr);

    bool gamepadUhidEnabled() const { return m_gamepadUhidEnabled; }
    void setGamepadUhidEnabled(bool enabled);
    int maxSize() const { return m_maxSize; }
    void setMaxSize(int maxSize);
    int maxFps() const { return m_maxFps; }
    void setMaxFps(int maxFps);
    int bitRate() const { return m_bitRate; }
    void setBitRate(int bitRate);
    int keyframeInterval() const { return m_keyframeInterval; }
    // Accepts 1, 2, 5, 10, 30 or 60 seconds; anything else becomes 30.
    void setKeyframeInterval(int seconds);
    QString deviceSerial() const { return m_deviceSerial; }
    void setDeviceSerial(const QString &serial);
    QString socketName() const { return m_socketName; }
    void setSocketName(const QString &name);
    bool audio() const { return m_audio; }
    void setAudio(bool audio);

    // "%1" of "scrcpy_%1" and of the server's "scid=" argument: 8 lower-case hex digits.
    QString scidHex() const;

    // Plain members, read and written directly by the launcher and the owner.
    bool stayAwake = true;
    quint16 tcpPort = 0;
    QString audioCodec = QStringLiteral("opus");
    bool video = true;
    bool control = true;
    bool clipboardAutosync = true;
    // Session identifier, 0 to 2147483647, drawn once at construction.
    qint32 scid = 0;

Q_SIGNALS:
    void maxSizeChanged();
    void maxFpsChanged();
    void bitRateChanged();
    void keyframeIntervalChanged();
    void deviceSerialChanged();
    void socketNameChanged();
    void audioChanged();
    void gamepadUhidEnabledChanged();

private:
    QString m_deviceSerial;
    int m_bitRate = kDefaultBitRate;
    int m_maxSize = kDefaultMaxSize;
    int m_maxFps = 0;
    int m_keyframeInterval = kDefaultKeyframeInterval;
    QString m_socketName;
    bool m_audio = false;
    bool m_gamepadUhidEnabled = false;
};
