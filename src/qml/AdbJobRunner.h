#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>

// Runs the adb work of the command and restart dialogs on the global thread
// pool, so the window keeps drawing while adb runs (a group's command may take
// minutes). The phones' serials are read on the interface thread when a job
// starts; the job itself holds no phone or group. Its answer is the same text
// the blocking calls give (Device::executeADBCommand,
// DeviceGroup::executeADBCommand, DeviceGroupManager::restartADBServer). One
// job at a time; a job's answer arrives even when its dialog was closed.
class AdbJobRunner : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit AdbJobRunner(QObject *parent = nullptr);

    bool busy() const { return m_busy; }

    // Starts the command lines on a local phone (Device) or on every phone of
    // a local group (DeviceGroup), answered by commandFinished. False, with
    // nothing started, while a job runs or for any other target.
    Q_INVOKABLE bool runCommand(QObject *target, const QString &input);
    // Starts the adb server restart for a local DeviceGroupManager, answered
    // by restartFinished. False, with nothing started, while a job runs or for
    // any other object.
    Q_INVOKABLE bool restartServer(QObject *manager);

Q_SIGNALS:
    void busyChanged();
    void commandFinished(const QString &output);
    void restartFinished(bool success);

private:
    template<typename Result>
    void start(std::function<Result()> work, std::function<void(const Result &)> done);
    void setBusy(bool busy);

    bool m_busy = false;
};
