#pragma once

#include <QtCore/QFuture>
#include <QtCore/QFutureWatcher>
#include <QtCore/QObject>

#include <functional>

class Device;

// Work on one phone that runs on the global thread pool and uses the phone
// itself. The phone must outlive that work: a phone given to
// deleteDeviceLater while its work runs is deleted once the work has ended.
// The job object is a child of the phone and lives on its thread.
class DevicePoolJob : public QObject
{
    Q_OBJECT

public:
    static void start(Device *device, std::function<void(Device *)> work);
    // Deletes the phone later: at the next event loop turn when none of its
    // work runs, otherwise when the last of it has ended.
    static void deleteDeviceLater(Device *device);
    static bool isRunning(const Device *device);

private:
    explicit DevicePoolJob(Device *device);
    static QList<DevicePoolJob *> runningJobs(const Device *device);
    void handleFinished();

    QFuture<void> m_future;
    QFutureWatcher<void> m_watcher;
    bool m_deleteDeviceWhenDone = false;
};
