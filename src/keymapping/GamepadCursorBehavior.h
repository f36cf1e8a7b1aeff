#pragma once

#include "keymapping/IGamepadStickBehavior.h"

// The stick moves the app cursor over the picture; no finger is involved.
class GamepadCursorBehavior : public IGamepadStickBehavior
{
public:
    int kind() const override { return 4; }
    bool drivesEveryTick() const override { return false; }
    bool handleStickInput(GamepadStickBehaviorContext &context, const GamepadStickSample &sample) override;
    bool handleTimerTick(GamepadStickBehaviorContext &context, bool cameraTick) override;
};
