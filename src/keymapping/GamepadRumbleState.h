#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>

// What the mapped game-controller inputs ask of the controller's motors: one
// short pulse per press, fed by every press that comes while it runs, and a
// steady level per input held. The strongest of them is the level to play.
// Times are milliseconds of a monotonic clock, so a step of the wall clock can
// neither cut a pulse short nor keep the controller rumbling.
struct GamepadRumbleState
{
    static constexpr quint16 kLowLevel = 0x4000;
    static constexpr quint16 kMediumLevel = 0x8000;
    // The motors take 16 bits: full strength is 65535, not 65536.
    static constexpr quint16 kHighLevel = 0xffff;
    // A pulse ends this long after the last press that fed it.
    static constexpr qint64 kPulseMs = 120;

    // Input source ("button:%1", "axis:%1") to its steady level.
    QHash<QString, quint16> heldLevels;
    quint16 pulseLevel = 0;
    qint64 pulseUntilMs = 0;

    // 16384 for low, 65535 for high, 32768 for medium and anything else.
    static quint16 levelForStrength(int strength);

    // Records one press of the source with the mapping's rumble mode and
    // strength; mode off (or unknown) records nothing.
    void apply(const QString &source, int mode, int strength, qint64 nowMs);
    // The level to play at nowMs.
    quint16 levelAt(qint64 nowMs) const;
    bool pulseRunning(qint64 nowMs) const { return nowMs < pulseUntilMs && pulseLevel != 0; }
    void reset();
};
