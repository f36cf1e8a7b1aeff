#include "X11TestPointer.h"

#include <QtGui/QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace X11TestPointer {

namespace {

Display *g_display = nullptr;

Display *display()
{
    if (!g_display && QGuiApplication::platformName() == QLatin1String("xcb"))
        g_display = XOpenDisplay(nullptr);
    return g_display;
}

} // namespace

bool moveBy(int dx, int dy)
{
    if (!display())
        return false;
    XTestFakeRelativeMotionEvent(g_display, dx, dy, 0);
    XFlush(g_display);
    return true;
}

bool moveTo(int x, int y)
{
    if (!display())
        return false;
    XTestFakeMotionEvent(g_display, -1, x, y, 0);
    XFlush(g_display);
    return true;
}

QPoint position()
{
    if (!display())
        return {};
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int state = 0;
    XQueryPointer(g_display, DefaultRootWindow(g_display), &root, &child, &rootX, &rootY, &winX, &winY, &state);
    return {rootX, rootY};
}

void close()
{
    if (g_display)
        XCloseDisplay(g_display);
    g_display = nullptr;
}

} // namespace X11TestPointer
