#include "device/input/GamepadBridgeProtocol.h"

#include <array>
#include <cstddef>

namespace GamepadBridgeProtocol {

namespace {

// Linux input key codes of the mask's bits 0 to 10 (BTN_SOUTH ... BTN_THUMBR).
constexpr std::array<int, 11> kButtonKeyCodes{304, 305, 307, 308, 310, 311, 314, 315, 316, 317, 318};

// Linux absolute axes, in the order they are sent: X, Y, RX, RY, Z, RZ, HAT0X, HAT0Y.
struct AxisField
{
    int code;
    qint32 GamepadBridgeState::*field;
};
constexpr std::array<AxisField, 8> kAxes{{
    {0, &GamepadBridgeState::leftStickX},
    {1, &GamepadBridgeState::leftStickY},
    {3, &GamepadBridgeState::rightStickX},
    {4, &GamepadBridgeState::rightStickY},
    {2, &GamepadBridgeState::leftTrigger},
    {5, &GamepadBridgeState::rightTrigger},
    {16, &GamepadBridgeState::hatX},
    {17, &GamepadBridgeState::hatY},
}};

constexpr uint kMaxMagnitude = 65535;

bool parseMagnitude(const QByteArray &text, quint16 *value)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    bool ok = false;
    const qulonglong number = text.toULongLong(&ok);
    if (!ok || number > kMaxMagnitude)
        return false;
    *value = quint16(number);
    return true;
}

} // namespace

QStringList supportedAbis()
{
    return {QStringLiteral("arm64-v8a"), QStringLiteral("armeabi-v7a"), QStringLiteral("x86_64"),
            QStringLiteral("x86")};
}

QString chooseAbi(const QString &abiList)
{
    const QStringList supported = supportedAbis();
    for (const QString &piece : abiList.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString abi = piece.trimmed();
        if (supported.contains(abi))
            return abi;
    }
    return {};
}

QByteArray updateText(const GamepadBridgeState &last, const GamepadBridgeState &next)
{
    QByteArray text;
    for (std::size_t bit = 0; bit < kButtonKeyCodes.size(); ++bit) {
        const quint32 mask = 1u << bit;
        if ((last.buttons & mask) == (next.buttons & mask))
            continue;
        text += "K " + QByteArray::number(kButtonKeyCodes[bit]) + ((next.buttons & mask) ? " 1\n" : " 0\n");
    }
    for (const AxisField &axis : kAxes) {
        if (last.*axis.field == next.*axis.field)
            continue;
        text += "A " + QByteArray::number(axis.code) + ' ' + QByteArray::number(next.*axis.field) + '\n';
    }
    if (!text.isEmpty())
        text += "Y\n";
    return text;
}

bool parseRumbleLine(const QByteArray &line, quint16 *strongMagnitude, quint16 *weakMagnitude)
{
    const QList<QByteArray> pieces = line.split(' ');
    if (pieces.size() != 3 || pieces.at(0) != "R")
        return false;
    quint16 strong = 0;
    quint16 weak = 0;
    if (!parseMagnitude(pieces.at(1), &strong) || !parseMagnitude(pieces.at(2), &weak))
        return false;
    *strongMagnitude = strong;
    *weakMagnitude = weak;
    return true;
}

} // namespace GamepadBridgeProtocol
