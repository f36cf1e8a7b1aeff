#include "device/stream/VideoDecoder.h"

#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/stream/FfmpegText.h"
#include "device/stream/ScreenshotFile.h"
#include "device/stream/StreamOwner.h"
#include "device/stream/StreamReading.h"
#include "device/stream/VideoDemuxer.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>
#include <QtCore/QMutexLocker>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace {

constexpr int kActionMessageMs = 8000;

// Runs fn on the main thread when the owner still exists there.
void postToOwner(const QPointer<QObject> &ownerObject, StreamOwner *owner, std::function<void(StreamOwner *)> fn)
{
    if (!owner || !QCoreApplication::instance())
        return;
    announceHandOver(owner);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [ownerObject, owner, fn = std::move(fn)]() {
            acceptHandOver(owner);
            if (ownerObject)
                fn(owner);
        },
        Qt::QueuedConnection);
}

} // namespace

VideoDecoder::VideoDecoder(StreamOwner *device, QObject *parent)
    : QObject(parent)
    , m_device(device)
{
    m_decodeFrame = av_frame_alloc();
    m_waitClock.start();
    m_mailboxLogTimer.start();
    if (device) {
        m_serial = device->adbConnectionSerial();
        m_deviceObject = device->streamOwnerObject();
    }
}

VideoDecoder::~VideoDecoder()
{
    {
        QMutexLocker lock(&m_mailboxMutex);
        av_frame_free(&m_pendingFrame);
        m_deliveryRequested = false;
        m_pendingSinceNs = 0;
    }
    av_frame_free(&m_decodeFrame);
    av_frame_free(&m_latestFrame);
    if (m_decodedWith)
        announceHandOver(m_decodedWith);
}

void VideoDecoder::setDemuxer(VideoDemuxer *demuxer)
{
    m_demuxer = demuxer;
}

AVCodecContext *VideoDecoder::codecContext() const
{
    if (!m_demuxer) {
        qWarning("VideoDecoder: demuxer 未设置!");
        return nullptr;
    }
    return m_demuxer->codecContext();
}

void VideoDecoder::decodePacket(AVPacket *packet)
{
    if (m_stopped)
        return;
    AVCodecContext *context = codecContext();
    if (!context || !m_decodeFrame)
        return;
    m_decodedWith = context;
    int rc = avcodec_send_packet(context, packet);
    if (rc == AVERROR(EAGAIN)) {
        receiveFrames(context);
        rc = avcodec_send_packet(context, packet);
    }
    if (rc >= 0)
        receiveFrames(context);
}

void VideoDecoder::receiveFrames(AVCodecContext *context)
{
    while (avcodec_receive_frame(context, m_decodeFrame) >= 0) {
        AVFrame *offered = av_frame_clone(m_decodeFrame);
        // The decoder's own reference becomes the kept one: one reference
        // fewer made and dropped per picture.
        if (m_decodeFrame->width > 0 && m_decodeFrame->height > 0) {
            if (!m_latestFrame)
                m_latestFrame = av_frame_alloc();
            if (m_latestFrame) {
                av_frame_unref(m_latestFrame);
                av_frame_move_ref(m_latestFrame, m_decodeFrame);
            } else {
                qWarning("Failed to reference frame for screenshot cache");
            }
        }
        if (offered)
            deliverFrame(offered);
        av_frame_unref(m_decodeFrame);
    }
}

void VideoDecoder::deliverFrame(AVFrame *picture)
{
    bool signal = false;
    bool trace = false;
    MailboxCounters copy;
    {
        QMutexLocker lock(&m_mailboxMutex);
        if (m_stopped) {
            av_frame_free(&picture);
            return;
        }
        ++m_decodedCount;
        if (m_pendingFrame) {
            av_frame_free(&m_pendingFrame);
            ++m_droppedBeforeUiCount;
        }
        m_pendingFrame = picture;
        m_pendingSinceNs = m_waitClock.nsecsElapsed();
        if (!m_deliveryRequested) {
            m_deliveryRequested = true;
            signal = true;
        }
        if (m_droppedBeforeUiCount > 0 && m_mailboxLogTimer.elapsed() >= kMailboxTraceIntervalMs) {
            copy = {m_decodedCount, m_deliveredCount, m_droppedBeforeUiCount, m_lastDeliveryWaitMs,
                    m_lastDeliveryWaitNs, true};
            m_mailboxLogTimer.restart();
            trace = true;
        }
    }
    if (trace) {
        KV_DEBUG(logShare).noquote() << "scrcpy video UI mailbox" << logField("serial=", m_serial)
                                     << logField("decoded=", copy.decoded)
                                     << logField("delivered=", copy.delivered)
                                     << logField("droppedBeforeUi=", copy.droppedBeforeUi)
                                     << logField("lastDeliveryWaitMs=", copy.lastDeliveryWaitMs)
                                     << "pending=true";
    }
    if (signal)
        Q_EMIT frameDeliveryRequested();
}

AVFrame *VideoDecoder::takePendingFrame()
{
    QMutexLocker lock(&m_mailboxMutex);
    AVFrame *picture = m_pendingFrame;
    m_pendingFrame = nullptr;
    m_deliveryRequested = false;
    if (picture) {
        ++m_deliveredCount;
        const qint64 waitedNs = m_waitClock.nsecsElapsed() - m_pendingSinceNs;
        m_lastDeliveryWaitNs = waitedNs > 0 ? waitedNs : 0;
        m_lastDeliveryWaitMs = m_lastDeliveryWaitNs / 1'000'000;
    }
    m_pendingSinceNs = 0;
    return picture;
}

VideoDecoder::MailboxCounters VideoDecoder::mailboxCounters() const
{
    QMutexLocker lock(&m_mailboxMutex);
    return {m_decodedCount,       m_deliveredCount,     m_droppedBeforeUiCount,
            m_lastDeliveryWaitMs, m_lastDeliveryWaitNs, m_pendingFrame != nullptr};
}

qint64 VideoDecoder::decodedFrameCount() const
{
    QMutexLocker lock(&m_mailboxMutex);
    return m_decodedCount;
}

void VideoDecoder::setStopped(bool stopped)
{
    QMutexLocker lock(&m_mailboxMutex);
    m_stopped = stopped;
    if (stopped) {
        av_frame_free(&m_pendingFrame);
        m_deliveryRequested = false;
        m_pendingSinceNs = 0;
    }
}

AVFrame *VideoDecoder::cloneLatestFrame()
{
    if (m_stopped || !m_latestFrame || m_latestFrame->width <= 0 || m_latestFrame->height <= 0)
        return nullptr;
    return av_frame_clone(m_latestFrame);
}

QImage VideoDecoder::latestFrameImage()
{
    if (!m_latestFrame)
        return {};
    AVFrame *reference = av_frame_clone(m_latestFrame);
    if (!reference)
        return {};
    QImage image = frameToImage(reference, 0, m_scaler);
    av_frame_free(&reference);
    return image;
}

void VideoDecoder::takeScreenshot()
{
    AVFrame *picture = (m_latestFrame && m_latestFrame->width > 0) ? av_frame_clone(m_latestFrame) : nullptr;
    const QString failedText = tr("Screenshot Failed");
    if (!picture) {
        postToOwner(m_deviceObject, m_device, [failedText](StreamOwner *owner) {
            owner->notifyError(failedText);
            owner->setIsScreenShotting(false);
        });
        return;
    }
    const QString savedText = tr("Screenshot Saved");
    const QString openFolderText = tr("Open Folder");
    // The folder is read once here, so the file lands where the message points.
    const QString folder = AppConfig::instance()->getScreenshotSavePath();
    const QString serial = m_serial;
    const QPointer<QObject> ownerObject = m_deviceObject;
    StreamOwner *owner = m_device;

    std::shared_ptr<AVFrame> shared(picture, [](AVFrame *p) { av_frame_free(&p); });

    (void)QtConcurrent::run([=]() mutable {
        const Screenshot::SaveResult result = Screenshot::saveFile(shared.get(), serial, folder);
        shared.reset();
        if (!result.ok)
            qWarning().noquote() << "Screenshot not saved:" << result.error;
        postToOwner(ownerObject, owner, [=](StreamOwner *target) {
            if (result.ok) {
                target->emitDeviceActionMessage(savedText, QStringLiteral("success"), kActionMessageMs,
                                                openFolderText, folder);
            } else {
                target->notifyError(failedText);
            }
            target->setIsScreenShotting(false);
        });
    });
}
