#pragma once

#include <QtCore/QPointF>

#include <functional>

// The program's own cursor drawn over the phone picture, which game-controller
// sticks move.
struct AppCursorState
{
    // Ratios of the view.
    QPointF position{0.5, 0.5};
    // False until a position is first set.
    bool hasPosition = false;
    bool visible = false;
    // Runs after every change.
    std::function<void(const QPointF &position, bool visible)> onChanged;
};
