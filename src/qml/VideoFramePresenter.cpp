#include "qml/VideoFramePresenter.h"

#include "app/LogCategories.h"
#include "qml/CardClock.h"

#include <QtCore/QMetaMethod>
#include <QtCore/QThread>
#include <QtQuick/QQuickItem>

namespace {

constexpr char kFrameSignal[] = "yuvFrameReady(int,int,const uint8_t*,int,const uint8_t*,int,const uint8_t*,int)";
constexpr char kClearSignal[] = "clearVideoFrameRequested()";
constexpr char kPresentSlot[] = "presentFrame(int,int,const uint8_t*,int,const uint8_t*,int,const uint8_t*,int)";
constexpr char kClearSlot[] = "clearVideoFrame()";
constexpr double kFpsIntervalMs = 1000.0;

int methodIndex(const QObject *object, const char *signature)
{
    if (!object)
        return -1;
    return object->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(signature).constData());
}

// The video items take the planes as `const uchar *`, the phones announce them
// as `const uint8_t *`: the same type under two names.
int presentIndex(const QObject *renderer)
{
    const int index = methodIndex(renderer, "present(int,int,const uchar*,int,const uchar*,int,const uchar*,int)");
    return index >= 0 ? index
                      : methodIndex(renderer, "present(int,int,const uint8_t*,int,const uint8_t*,int,const uint8_t*,int)");
}

QMetaObject::Connection connectByName(QObject *sender, const char *signal, QObject *receiver, const char *slot)
{
    const int signalIndex = methodIndex(sender, signal);
    if (signalIndex < 0)
        return {};
    const QMetaMethod signalMethod = sender->metaObject()->method(signalIndex);
    const QMetaMethod slotMethod = receiver->metaObject()->method(methodIndex(receiver, slot));
    // Direct: the frame's memory lives only as long as the emission.
    return QObject::connect(sender, signalMethod, receiver, slotMethod, Qt::DirectConnection);
}

// Calls a resolved method without the argument checks of invokeMethod; the
// arguments match the signature the index was resolved with.
void callMethod(QObject *object, int index, void **arguments)
{
    object->qt_metacall(QMetaObject::InvokeMetaMethod, index, arguments);
}

} // namespace

VideoFramePresenter::VideoFramePresenter(QObject *parent) : QObject(parent), m_lastFpsTime(now()) {}

void VideoFramePresenter::setDevice(QObject *device)
{
    if (m_device == device)
        return;
    QObject::disconnect(m_frameConnection);
    QObject::disconnect(m_clearConnection);
    m_device = device;
    m_setFrameSizeIndex = methodIndex(device, "setFrameSize(QSize)");
    if (device) {
        m_frameConnection = connectByName(device, kFrameSignal, this, kPresentSlot);
        m_clearConnection = connectByName(device, kClearSignal, this, kClearSlot);
    }
    Q_EMIT deviceChanged();
}

void VideoFramePresenter::setSurface(QQuickItem *surface)
{
    if (m_surface == surface)
        return;
    m_surface = surface;
    Q_EMIT surfaceChanged();
}

void VideoFramePresenter::setRenderer(QObject *renderer)
{
    if (m_renderer == renderer)
        return;
    m_renderer = renderer;
    m_presentIndex = presentIndex(renderer);
    m_clearFrameIndex = methodIndex(renderer, "clearFrame()");
    Q_EMIT rendererChanged();
}

void VideoFramePresenter::setEmbeddedBigMode(bool embedded)
{
    if (m_embeddedBigMode == embedded)
        return;
    m_embeddedBigMode = embedded;
    Q_EMIT embeddedBigModeChanged();
}

void VideoFramePresenter::setClock(CardClock *clock)
{
    if (m_clock == clock)
        return;
    m_clock = clock;
    // The measuring interval restarts on the new clock's time line.
    setFpsCounter(0);
    setLastFpsTime(now());
    Q_EMIT clockChanged();
}

bool VideoFramePresenter::showsDevice() const
{
    if (!m_device)
        return false;
    // The phone in its big view is shown by the big view's card only.
    return m_embeddedBigMode || !m_device->property("isBigView").toBool();
}

double VideoFramePresenter::now() const
{
    return (m_clock ? m_clock.data() : CardClock::system())->nowMs();
}

void VideoFramePresenter::presentFrame(int width, int height, const uint8_t *yData, int yStride,
                                       const uint8_t *uData, int uStride, const uint8_t *vData, int vStride)
{
    if (QThread::currentThread() != thread()) {
        qCWarning(logUi) << "frame announced off the interface thread, dropped";
        return;
    }
    if (!showsDevice() || !m_surface || !m_surface->isVisible())
        return;

    if (m_renderer && m_presentIndex >= 0) {
        void *arguments[] = {nullptr, &width, &height, &yData, &yStride, &uData, &uStride, &vData, &vStride};
        callMethod(m_renderer, m_presentIndex, arguments);
    }

    const QSize size(width, height);
    setFrameSize(size);
    if (m_device && m_setFrameSizeIndex >= 0) {
        QSize reported = size;
        void *arguments[] = {nullptr, &reported};
        callMethod(m_device, m_setFrameSizeIndex, arguments);
    }

    const double time = now();
    const int counted = m_fpsCounter + 1;
    if (time - m_lastFpsTime >= kFpsIntervalMs) {
        setCurrentFps(counted / ((time - m_lastFpsTime) / 1000.0));
        setFpsCounter(0);
        setLastFpsTime(time);
    } else {
        setFpsCounter(counted);
    }
}

void VideoFramePresenter::clearVideoFrame()
{
    if (!m_surface)
        return;
    if (m_renderer && m_clearFrameIndex >= 0) {
        void *arguments[] = {nullptr};
        callMethod(m_renderer, m_clearFrameIndex, arguments);
    }
    setFrameSize(QSize(0, 0));
    setFpsCounter(0);
    setCurrentFps(0.0);
    setLastFpsTime(now());
}

void VideoFramePresenter::setFrameSize(QSize size)
{
    if (m_frameSize == size)
        return;
    m_frameSize = size;
    Q_EMIT currentFrameSizeChanged();
}

void VideoFramePresenter::setFpsCounter(int count)
{
    if (m_fpsCounter == count)
        return;
    m_fpsCounter = count;
    Q_EMIT fpsCounterChanged();
}

void VideoFramePresenter::setCurrentFps(double fps)
{
    if (m_currentFps == fps)
        return;
    m_currentFps = fps;
    Q_EMIT currentFpsChanged();
}

void VideoFramePresenter::setLastFpsTime(double time)
{
    if (m_lastFpsTime == time)
        return;
    m_lastFpsTime = time;
    Q_EMIT lastFpsTimeChanged();
}
