#pragma once

#include "device/input/GamepadBridgeState.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QProcess>
#include <QtCore/QString>

// A phone's virtual game controller that can rumble: copies the phone
// program korvan_gamepad_bridge for the phone's processor type to the phone,
// runs it through "adb shell" and talks the bridge line protocol over its
// standard input and output. Main thread only.
class AndroidGamepadBridge : public QObject
{
    Q_OBJECT

public:
    enum class Step {
        Idle = 0,
        QueryingAbi = 1,
        Pushing = 2,
        Running = 3,
    };

    explicit AndroidGamepadBridge(const QString &serial, QObject *parent = nullptr);
    ~AndroidGamepadBridge() override;

    // Begins the start-up when idle; otherwise does nothing.
    void start();
    // Ends the phone program and returns to idle; a rumble in progress is
    // reported as stopped.
    void stop();
    // Keeps the state and, once the phone program is ready, sends what changed.
    void updateState(const GamepadBridgeState &state);

    Step step() const { return m_step; }
    bool isReady() const { return m_ready; }
    bool isRumbleActive() const { return m_rumbleActive; }

Q_SIGNALS:
    void rumbleChanged(quint16 strongMagnitude, quint16 weakMagnitude);
    // The bridge gave up and is idle again.
    void failed(const QString &reason);

private:
    void runAdb(Step step, const QStringList &stepArguments);
    QProcess *takeProcess();
    void handleFinished(QProcess *process, int exitCode, QProcess::ExitStatus exitStatus);
    void handleError(QProcess *process, QProcess::ProcessError error);
    void readOutput();
    void handleLine(const QByteArray &line);
    void sendChanges();
    void fail(const QString &reason);

    QString m_serial;
    Step m_step = Step::Idle;
    QProcess *m_process = nullptr;
    bool m_ready = false;
    bool m_rumbleActive = false;
    QByteArray m_outputBuffer;
    GamepadBridgeState m_lastSent;
    GamepadBridgeState m_current;
};
