#include "device/video/RenderedFrameCounter.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"

#include <QtCore/QMetaObject>

void RenderedFrameCounter::start()
{
    if (!m_clock.isValid())
        m_clock.start();
}

void RenderedFrameCounter::countFrame(QObject *item)
{
    if (m_count == 0) {
        m_clock.restart();
        m_count = 1;
    } else {
        ++m_count;
    }
    const qint64 elapsed = m_clock.elapsed();
    if (elapsed >= kWindowMs && item) {
        const double fps = double(m_count) * 1000.0 / double(elapsed);
        QMetaObject::invokeMethod(item, "updateRenderedFps", Qt::QueuedConnection, Q_ARG(double, fps));
        m_count = 0;
        m_clock.restart();
    }
}

void logRendererCadence(const char *backend, const QObject *item, qint64 overflowDropped, double fps)
{
    if (!KorvanLogging::diagnosticsEnabled() || !logShare().isDebugEnabled())
        return;
    QString text;
    {
        QDebug line(&text);
        line.nospace().noquote() << "video renderer cadence backend=" << backend << " item=" << item;
        if (overflowDropped >= 0)
            line << " overflowDropped=" << overflowDropped;
        line << " renderedFps=" << fps;
    }
    qCDebug(logShare).noquote() << text;
}
