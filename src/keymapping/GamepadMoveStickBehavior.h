#pragma once

#include "keymapping/IGamepadStickBehavior.h"

// A joystick finger: the stick sets its target, smoothing moves it there at
// most once per 4 ms. Also the shared move tick of every smoothed finger.
class GamepadMoveStickBehavior : public IGamepadStickBehavior
{
public:
    int kind() const override { return 0; }
    bool drivesEveryTick() const override { return true; }
    bool handleStickInput(GamepadStickBehaviorContext &context, const GamepadStickSample &sample) override;
    bool handleTimerTick(GamepadStickBehaviorContext &context, bool cameraTick) override;
};
