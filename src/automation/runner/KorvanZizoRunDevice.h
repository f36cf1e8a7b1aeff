#pragma once

#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <functional>

class Device;

namespace KorvanZizo {

// What a run's services read of the phone's mirrored picture; each member
// may be called from any thread. Tests fill it with frames of their own.
struct KorvanZizoRunFrames
{
    // The latest decoded frame; null without one.
    std::function<QImage()> image;
    // The same with the frame's stamp (0 without a frame).
    std::function<QImage(qint64 *stamp)> snapshot;
    // The decoded frame size as the session reports it; (-1, -1) without a
    // phone.
    std::function<QSize()> frameSize;
};

// A phone as one run holds it: a guarded pointer checked on the phone's own
// thread, so a phone deleted mid-run reads as absent instead of dangling.
// Made and used on the run's thread.
class KorvanZizoRunDevice
{
public:
    explicit KorvanZizoRunDevice(const QPointer<Device> &device);
    ~KorvanZizoRunDevice();
    KorvanZizoRunDevice(const KorvanZizoRunDevice &) = delete;
    KorvanZizoRunDevice &operator=(const KorvanZizoRunDevice &) = delete;

    // The phone as it was handed over; it may be gone since.
    Device *device() const;
    QString serial() const;
    QSize frameSize() const;
    QImage latestFrameImage() const;
    QImage latestFrameSnapshot(qint64 *stamp) const;
    // Calls of this object's getters; valid while it lives.
    KorvanZizoRunFrames frames() const;

private:
    // Runs fn with the phone on its thread; nothing when it is gone.
    void withDevice(const std::function<void(Device &)> &fn) const;

    QPointer<Device> m_device;
    QObject *m_context = nullptr;
};

} // namespace KorvanZizo
