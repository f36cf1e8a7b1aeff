#pragma once

#include <QtCore/QObject>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;
Q_MOC_INCLUDE(<QtQuick/QQuickWindow>)

// Window placement for the interface: captures a window's outer frame,
// restores stored bounds fully inside a screen's available area, and centres
// a window on its screen. No state; main thread only.
class WindowGeometryBridge : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static WindowGeometryBridge *instance();

    // {x, y, width, height} of the frame; empty for a null window.
    Q_INVOKABLE QVariantMap captureWindowBounds(QQuickWindow *window) const;
    Q_INVOKABLE void restoreWindowBounds(QQuickWindow *window, int x, int y, int width, int height,
                                         bool storedAsFrame) const;
    Q_INVOKABLE void centerWindowOnScreen(QQuickWindow *window) const;
    // Bounds are kept as the outer frame ("frame" format tag).
    Q_INVOKABLE bool prefersFrameGeometry() const { return true; }

private:
    WindowGeometryBridge() = default;
};
