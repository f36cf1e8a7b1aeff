#include "automation/runner/KorvanZizoRunDevice.h"

#include "automation/runner/KorvanZizoActionExecutor.h"
#include "device/session/Device.h"

namespace KorvanZizo {

KorvanZizoRunDevice::KorvanZizoRunDevice(const QPointer<Device> &device)
    : m_device(device)
{
    if (Device *phone = device.data()) {
        m_context = new QObject;
        m_context->moveToThread(phone->thread());
    }
}

KorvanZizoRunDevice::~KorvanZizoRunDevice()
{
    if (m_context)
        m_context->deleteLater();
}

Device *KorvanZizoRunDevice::device() const
{
    return m_device.data();
}

void KorvanZizoRunDevice::withDevice(const std::function<void(Device &)> &fn) const
{
    KorvanZizoActionExecutor::runOnObjectThread(m_context, [&] {
        if (Device *phone = m_device.data())
            fn(*phone);
    });
}

QString KorvanZizoRunDevice::serial() const
{
    QString serial;
    withDevice([&](Device &phone) { serial = phone.adbConnectionSerial(); });
    return serial;
}

QSize KorvanZizoRunDevice::frameSize() const
{
    QSize size(-1, -1);
    withDevice([&](Device &phone) { size = phone.frameSize(); });
    return size;
}

QImage KorvanZizoRunDevice::latestFrameImage() const
{
    return latestFrameSnapshot(nullptr);
}

QImage KorvanZizoRunDevice::latestFrameSnapshot(qint64 *stamp) const
{
    DeviceMirrorFrameSnapshot snapshot;
    withDevice([&](Device &phone) { snapshot = phone.latestFrameSnapshot(); });
    if (stamp)
        *stamp = snapshot.stamp;
    return snapshot.image;
}

KorvanZizoRunFrames KorvanZizoRunDevice::frames() const
{
    KorvanZizoRunFrames frames;
    frames.image = [this] { return latestFrameImage(); };
    frames.snapshot = [this](qint64 *stamp) { return latestFrameSnapshot(stamp); };
    frames.frameSize = [this] { return frameSize(); };
    return frames;
}

} // namespace KorvanZizo
