#pragma once

#include <QtCore/QPoint>

// The X server's pointer driven through XTest, as a user's hand would move
// the mouse. Kept apart because Xlib's macros clash with Qt's meta-object code.
namespace X11TestPointer {

// False where there is no X server to reach.
bool moveBy(int dx, int dy);
bool moveTo(int x, int y);
QPoint position();
void close();

} // namespace X11TestPointer
