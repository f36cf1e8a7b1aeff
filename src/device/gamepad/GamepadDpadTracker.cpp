#include "device/gamepad/GamepadDpadTracker.h"

#include "device/input/GamepadEnums.h"

namespace {

constexpr float kPressedBeyond = 0.5f;

} // namespace

QList<GamepadDpadTracker::Transition> GamepadDpadTracker::update(float x, float y)
{
    QList<Transition> transitions;
    const auto apply = [&transitions](bool *stored, bool now, int button) {
        if (*stored == now)
            return;
        *stored = now;
        transitions.append({button, now});
    };
    apply(&m_left, x < -kPressedBeyond, GamepadEnums::DpadLeft);
    apply(&m_right, x > kPressedBeyond, GamepadEnums::DpadRight);
    apply(&m_up, y > kPressedBeyond, GamepadEnums::DpadUp);
    apply(&m_down, y < -kPressedBeyond, GamepadEnums::DpadDown);
    return transitions;
}

void GamepadDpadTracker::reset()
{
    m_left = m_right = m_up = m_down = false;
}
