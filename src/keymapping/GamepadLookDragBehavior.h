#pragma once

#include "keymapping/IGamepadStickBehavior.h"

// A camera stick: the stick sets the speed of a finger that drags across a
// box around the mapping's centre, lifted and put down again on the opposite
// side at the box's edge so the camera can turn without end. The stick
// direction is smoothed with a One Euro filter on every sample.
class GamepadLookDragBehavior : public IGamepadStickBehavior
{
public:
    int kind() const override { return 1; }
    bool drivesEveryTick() const override { return true; }
    bool handleStickInput(GamepadStickBehaviorContext &context, const GamepadStickSample &sample) override;
    bool handleTimerTick(GamepadStickBehaviorContext &context, bool cameraTick) override;

private:
    struct FilterState
    {
        double derivativeX = 0;
        double derivativeY = 0;
        qint64 lastMs = 0;
    };

    FilterState m_filters[2];
    QHash<QString, QPointF> m_dragRemainders;
};
