#pragma once

#include <QtCore/QList>

// Turns a direction pad's x and y into presses and releases of the four
// direction buttons (left 13, right 14, up 11, down 12). A direction is down
// beyond 0.5 from the centre; a diagonal holds two.
class GamepadDpadTracker
{
public:
    struct Transition
    {
        int button = -1;
        bool pressed = false;
    };

    // The directions that changed, in the order left, right, up, down.
    QList<Transition> update(float x, float y);
    void reset();

private:
    bool m_left = false;
    bool m_right = false;
    bool m_up = false;
    bool m_down = false;
};
