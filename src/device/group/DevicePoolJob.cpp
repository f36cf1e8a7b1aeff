#include "device/group/DevicePoolJob.h"

#include "device/session/Device.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QThreadPool>

DevicePoolJob::DevicePoolJob(Device *device)
    : QObject(device)
{
}

void DevicePoolJob::start(Device *device, std::function<void(Device *)> work)
{
    if (!device || !work)
        return;
    auto *job = new DevicePoolJob(device);
    connect(&job->m_watcher, &QFutureWatcher<void>::finished, job, &DevicePoolJob::handleFinished);
    job->m_future = QtConcurrent::run(QThreadPool::globalInstance(),
                                      [device, work = std::move(work)] { work(device); });
    job->m_watcher.setFuture(job->m_future);
}

QList<DevicePoolJob *> DevicePoolJob::runningJobs(const Device *device)
{
    QList<DevicePoolJob *> running;
    if (!device)
        return running;
    for (DevicePoolJob *job : device->findChildren<DevicePoolJob *>(Qt::FindDirectChildrenOnly)) {
        if (!job->m_future.isFinished())
            running.append(job);
    }
    return running;
}

bool DevicePoolJob::isRunning(const Device *device)
{
    return !runningJobs(device).isEmpty();
}

void DevicePoolJob::deleteDeviceLater(Device *device)
{
    if (!device)
        return;
    const QList<DevicePoolJob *> running = runningJobs(device);
    if (running.isEmpty()) {
        device->deleteLater();
        return;
    }
    for (DevicePoolJob *job : running)
        job->m_deleteDeviceWhenDone = true;
}

void DevicePoolJob::handleFinished()
{
    auto *device = static_cast<Device *>(parent());
    if (m_deleteDeviceWhenDone && !isRunning(device)) {
        device->deleteLater();
        return;
    }
    deleteLater();
}
