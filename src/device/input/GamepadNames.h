#pragma once

#include <QtCore/QString>

// The fixed English names of game-controller elements. Recorded macro events
// store them ("buttonName", "actionName", "axisName"), so their spelling is
// part of stored data. Numbers outside the tables are named "Unknown".
QString gamepadButtonName(int button);
QString gamepadAxisName(int axis);
QString gamepadMotionSourceName(int source);
// "ButtonDown" for action 0, "ButtonUp" for every other value.
QString gamepadButtonActionName(int action);

// Physical control names of a platform's controller profile: trimmed, lower
// case, "_" as a blank, then matched exactly. -1 when the name is not one of
// the buttons or axes (the direction pad and whole sticks are not).
QString normalizedPhysicalInputName(const QString &name);
int physicalInputButtonIndex(const QString &name);
int physicalInputAxisIndex(const QString &name);
