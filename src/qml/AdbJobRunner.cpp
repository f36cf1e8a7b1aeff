#include "qml/AdbJobRunner.h"

#include "device/adb/AdbCommandLines.h"
#include "device/group/DeviceGroup.h"
#include "device/group/DeviceGroupManager.h"
#include "device/group/GroupAdbCommand.h"
#include "device/session/Device.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFutureWatcher>
#include <QtCore/QThreadPool>

AdbJobRunner::AdbJobRunner(QObject *parent) : QObject(parent) {}

bool AdbJobRunner::runCommand(QObject *target, const QString &input)
{
    if (m_busy)
        return false;
    if (auto *group = qobject_cast<DeviceGroup *>(target)) {
        const QStringList serials = group->adbSerials();
        start<QString>([serials, input] { return adbRunGroupCommandLines(serials, input); },
                       [this](const QString &output) { Q_EMIT commandFinished(output); });
        return true;
    }
    if (auto *device = qobject_cast<Device *>(target)) {
        const QString serial = device->adbConnectionSerial();
        start<QString>([serial, input] { return adbRunCommandLines(serial, input); },
                       [this](const QString &output) { Q_EMIT commandFinished(output); });
        return true;
    }
    return false;
}

bool AdbJobRunner::restartServer(QObject *manager)
{
    if (m_busy || !qobject_cast<DeviceGroupManager *>(manager))
        return false;
    start<bool>([] { return DeviceGroupManager::runADBServerRestart(); },
                [this](const bool &success) { Q_EMIT restartFinished(success); });
    return true;
}

template<typename Result>
void AdbJobRunner::start(std::function<Result()> work, std::function<void(const Result &)> done)
{
    setBusy(true);
    // The watcher is the runner's child: a runner that is gone drops the answer.
    auto *watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, done] {
        const Result result = watcher->future().resultCount() > 0 ? watcher->result() : Result{};
        watcher->deleteLater();
        setBusy(false);
        done(result);
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), std::move(work)));
}

void AdbJobRunner::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}
