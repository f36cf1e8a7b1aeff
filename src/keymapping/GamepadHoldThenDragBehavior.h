#pragma once

#include "keymapping/IGamepadStickBehavior.h"

// Presses at the centre, holds for the hold delay, then drags like a
// joystick, starting in the direction the stick had during the hold.
class GamepadHoldThenDragBehavior : public IGamepadStickBehavior
{
public:
    int kind() const override { return 2; }
    bool drivesEveryTick() const override { return false; }
    bool handleStickInput(GamepadStickBehaviorContext &context, const GamepadStickSample &sample) override;
    bool handleTimerTick(GamepadStickBehaviorContext &context, bool cameraTick) override;

private:
    static bool advanceDrag(GamepadStickBehaviorContext &context, const GamepadMappingItem &item,
                            const QPointF &center, double radiusPx, double magnitude, double threshold,
                            const QPointF &direction);
};
