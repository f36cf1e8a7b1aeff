#include "app/WindowGeometryBridge.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "app/WindowGeometry.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtQuick/QQuickWindow>

WindowGeometryBridge *WindowGeometryBridge::instance()
{
    // Created on first use and kept until the process ends.
    static WindowGeometryBridge *const bridge = new WindowGeometryBridge;
    return bridge;
}

QVariantMap WindowGeometryBridge::captureWindowBounds(QQuickWindow *window) const
{
    if (!window)
        return {};
    const QRect content = window->geometry();
    const QRect frame = WindowGeometry::capturedFrame(content, window->frameMargins(), window->framePosition());
    KV_DEBUG(logUi) << "Captured window bounds:"
                    << "persisted" << frame << "content" << content << "frame" << window->frameGeometry();
    return {{QStringLiteral("x"), frame.x()},
            {QStringLiteral("y"), frame.y()},
            {QStringLiteral("width"), frame.width()},
            {QStringLiteral("height"), frame.height()}};
}

void WindowGeometryBridge::restoreWindowBounds(QQuickWindow *window, int x, int y, int width, int height,
                                               bool storedAsFrame) const
{
    if (!window)
        return;
    const QMargins margins = window->frameMargins();
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<WindowGeometry::Screen> areas;
    for (const QScreen *screen : screens)
        areas.append({screen->geometry(), screen->availableGeometry()});
    const int current = screens.indexOf(window->screen());
    const int primary = screens.indexOf(QGuiApplication::primaryScreen());

    const QRect stored(x, y, width, height);
    const WindowGeometry::RestorePlan plan =
        WindowGeometry::planRestore(stored, storedAsFrame, margins, areas, current, primary);
    window->setFramePosition(plan.frameTopLeft);
    window->resize(plan.contentSize);
    KV_DEBUG(logUi) << "Restored window bounds:"
                    << "input" << stored << "storedAsFrame" << (storedAsFrame ? "true" : "false")
                    << "contentSize" << plan.contentSize << "frameMargins" << margins;
}

void WindowGeometryBridge::centerWindowOnScreen(QQuickWindow *window) const
{
    if (!window)
        return;
    QScreen *screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QMargins margins = window->frameMargins();
    const WindowGeometry::CenterPlan plan = WindowGeometry::planCenter(available, margins, window->size());
    if (plan.contentSize != window->size())
        window->resize(plan.contentSize);
    window->setFramePosition(plan.frameTopLeft);
    KV_DEBUG(logUi) << "Centered window on screen:"
                    << "screen" << screen->name() << "available" << available << "frameTopLeft"
                    << plan.frameTopLeft << "contentSize" << window->size() << "frameMargins" << margins;
}
