#include "keymapping/GamepadRumbleState.h"

#include "keymapping/MappingItemType.h"

#include <algorithm>

quint16 GamepadRumbleState::levelForStrength(int strength)
{
    switch (strength) {
    case GamepadRumbleLow:
        return kLowLevel;
    case GamepadRumbleHigh:
        return kHighLevel;
    default:
        return kMediumLevel;
    }
}

void GamepadRumbleState::apply(const QString &source, int mode, int strength, qint64 nowMs)
{
    const quint16 level = levelForStrength(strength);
    if (mode == GamepadRumbleOnPress) {
        // A press during a pulse keeps the stronger level and extends it.
        const quint16 running = nowMs < pulseUntilMs ? pulseLevel : 0;
        pulseLevel = std::max(level, running);
        pulseUntilMs = nowMs + kPulseMs;
    } else if (mode == GamepadRumbleWhileHeld) {
        heldLevels.insert(source, level);
    }
}

quint16 GamepadRumbleState::levelAt(qint64 nowMs) const
{
    quint16 level = nowMs < pulseUntilMs ? pulseLevel : 0;
    for (const quint16 held : heldLevels)
        level = std::max(level, held);
    return level;
}

void GamepadRumbleState::reset()
{
    heldLevels.clear();
    pulseLevel = 0;
    pulseUntilMs = 0;
}
