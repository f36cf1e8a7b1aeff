#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>

class QObject;

// Counts the frames a video renderer uploads and draws, and reports the rate
// to its item's private slot updateRenderedFps(double) by a queued call about
// once a second. Lives on the render thread.
class RenderedFrameCounter
{
public:
    static constexpr qint64 kWindowMs = 1000;

    void start();
    void countFrame(QObject *item);

private:
    QElapsedTimer m_clock;
    int m_count = 0;
};

// "video renderer cadence backend=<backend> item=<item> [overflowDropped=<n>] renderedFps=<fps>"
// when diagnostics are on and "korvan.share" debug output is enabled.
void logRendererCadence(const char *backend, const QObject *item, qint64 overflowDropped, double fps);
