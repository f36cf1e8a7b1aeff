// Apps, scripts and files of a phone: package installs and file uploads
// through the Controller, AutoJS scripts through the phone's AutoJS client,
// folder listings and downloads through adb on the thread pool.
#include "device/session/Device.h"

#include "device/adb/AdbPhoneOperations.h"
#include "device/control/Controller.h"
#include "macro/Autojs.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFutureWatcher>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>

namespace {

QVariantMap fileEntry(const RemoteFileInfo &info)
{
    return {{QStringLiteral("name"), info.name},
            {QStringLiteral("isDir"), info.isDir},
            {QStringLiteral("size"), info.size},
            {QStringLiteral("modified"), info.modified}};
}

// Runs work on the global pool and hands its result to done on the device's
// thread; the watcher is a child of the device, so a result whose device is
// gone is dropped with it.
template<typename Result, typename Work, typename Done>
void runOnPool(Device *device, Work work, Done done)
{
    auto *watcher = new QFutureWatcher<Result>(device);
    QObject::connect(watcher, &QFutureWatcherBase::finished, device, [watcher, done] {
        done(watcher->future().resultCount() > 0 ? watcher->result() : Result{});
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), std::move(work)));
}

} // namespace

void Device::installAPK(const QString &filePath)
{
    if (Controller *controller = m_controller.data()) {
        controller->installApk(filePath);
        return;
    }
    Q_EMIT deviceMessage(tr("Not Connected"), QStringLiteral("error"), kNotConnectedTimeoutMs);
}

void Device::runAutojs(const QString &filePath)
{
    if (!m_autojs || !m_controller)
        return;
    // Running blocks while adb makes the tunnel: it starts at the client's
    // next event-loop pass, not inside the caller.
    const QPointer<Autojs> client(m_autojs);
    QMetaObject::invokeMethod(m_autojs, [client, filePath] {
        if (client)
            client->run(filePath);
    }, Qt::QueuedConnection);
}

void Device::stopAutojs()
{
    if (!m_controller || !m_autojs || !m_autojs->isRunning())
        return;
    const QPointer<Autojs> client(m_autojs);
    QMetaObject::invokeMethod(m_autojs, [client] {
        if (client)
            client->stop();
    }, Qt::QueuedConnection);
}

void Device::uploadFile(const QString &filePath)
{
    Controller *controller = m_controller.data();
    if (!controller) {
        notifyError(tr("Not Connected"));
        return;
    }
    notifyInfo(tr("Uploading File"));
    controller->uploadFile(filePath);
}

void Device::listFiles(const QString &path)
{
    if (!m_controller) {
        Q_EMIT fileListReady({}, path);
        return;
    }
    const QString serial = m_serial;
    runOnPool<QList<RemoteFileInfo>>(this, [serial, path] { return adbListFiles(serial, path); },
                                     [this, path](const QList<RemoteFileInfo> &entries) {
                                         QVariantList files;
                                         files.reserve(entries.size());
                                         for (const RemoteFileInfo &entry : entries)
                                             files.append(fileEntry(entry));
                                         Q_EMIT fileListReady(files, path);
                                     });
}

void Device::pullFile(const QString &remotePath, const QString &localPath)
{
    if (!m_controller) {
        notifyError(tr("Not Connected"));
        Q_EMIT pullFileFinished(false, remotePath);
        return;
    }
    notifyInfo(tr("Downloading File"));
    const QString serial = m_serial;
    runOnPool<bool>(this, [serial, remotePath, localPath] { return adbPullFile(serial, remotePath, localPath); },
                    [this, remotePath](bool success) {
                        if (success)
                            notifySuccess(tr("File downloaded"));
                        else
                            notifyError(tr("File download failed"));
                        Q_EMIT pullFileFinished(success, remotePath);
                    });
}
