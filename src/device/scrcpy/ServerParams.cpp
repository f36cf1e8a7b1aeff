#include "device/scrcpy/ServerParams.h"

#include <QtCore/QRandomGenerator>

#include <algorithm>
#include <iterator>

namespace {

constexpr int kKeyframeIntervals[] = {1, 2, 5, 10, 30, 60};

template<typename T, typename Signal>
void assignAndNotify(ServerParams *params, T &member, const T &value, Signal signal)
{
    if (member == value)
        return;
    member = value;
    Q_EMIT(params->*signal)();
}

} // namespace

ServerParams::ServerParams(QObject *parent)
    : QObject(parent)
    , scid(qint32(QRandomGenerator::global()->generate() & 0x7fffffffU))
{
}

void ServerParams::setGamepadUhidEnabled(bool enabled)
{
    assignAndNotify(this, m_gamepadUhidEnabled, enabled, &ServerParams::gamepadUhidEnabledChanged);
}

void ServerParams::setMaxSize(int maxSize)
{
    assignAndNotify(this, m_maxSize, maxSize, &ServerParams::maxSizeChanged);
}

void ServerParams::setMaxFps(int maxFps)
{
    assignAndNotify(this, m_maxFps, maxFps, &ServerParams::maxFpsChanged);
}

void ServerParams::setBitRate(int bitRate)
{
    assignAndNotify(this, m_bitRate, bitRate, &ServerParams::bitRateChanged);
}

void ServerParams::setKeyframeInterval(int seconds)
{
    const bool allowed = std::find(std::begin(kKeyframeIntervals), std::end(kKeyframeIntervals), seconds)
                         != std::end(kKeyframeIntervals);
    assignAndNotify(this, m_keyframeInterval, allowed ? seconds : kDefaultKeyframeInterval,
                    &ServerParams::keyframeIntervalChanged);
}

void ServerParams::setDeviceSerial(const QString &serial)
{
    assignAndNotify(this, m_deviceSerial, serial, &ServerParams::deviceSerialChanged);
}

void ServerParams::setSocketName(const QString &name)
{
    assignAndNotify(this, m_socketName, name, &ServerParams::socketNameChanged);
}

void ServerParams::setAudio(bool audio)
{
    assignAndNotify(this, m_audio, audio, &ServerParams::audioChanged);
}

QString ServerParams::scidHex() const
{
    return QStringLiteral("%1").arg(quint32(scid), 8, 16, QLatin1Char('0'));
}
