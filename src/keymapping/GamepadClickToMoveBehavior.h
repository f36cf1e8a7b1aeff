#pragma once

#include "keymapping/IGamepadStickBehavior.h"

// While the stick is pushed, a 30 ms tap at the edge of the circle in the
// pushed direction every click interval.
class GamepadClickToMoveBehavior : public IGamepadStickBehavior
{
public:
    int kind() const override { return 3; }
    bool drivesEveryTick() const override { return false; }
    bool handleStickInput(GamepadStickBehaviorContext &context, const GamepadStickSample &sample) override;
    bool handleTimerTick(GamepadStickBehaviorContext &context, bool cameraTick) override;
};
