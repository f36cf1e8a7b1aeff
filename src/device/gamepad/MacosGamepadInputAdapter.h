#pragma once

#include "device/gamepad/GamepadAxisFilter.h"
#include "device/gamepad/GamepadDpadTracker.h"
#include "device/gamepad/GamepadEventLog.h"
#include "device/input/IGamepadInputAdapter.h"

#include <functional>
#include <memory>

class GameControllerFramework;
class MacosSdlMotionWorker;
class QThread;
struct GameControllerElement;

// The events of the one selected desktop controller: buttons and the d-pad,
// sticks and triggers from the platform's controller framework, gyroscope
// rates from SDL through the motion worker; rumble for the selected
// controller goes back through the worker. Keeps the inspector's event log
// while the inspector is open. One per process; main thread.
class MacosGamepadInputAdapter : public IGamepadInputAdapter
{
    Q_OBJECT
    Q_PROPERTY(QVariantList eventLog READ eventLog NOTIFY eventLogChanged)
    Q_PROPERTY(qint64 selectedGamepadId READ selectedGamepadId NOTIFY selectedGamepadChanged)
    Q_PROPERTY(QString selectedGamepadName READ selectedGamepadName NOTIFY selectedGamepadChanged)
    Q_PROPERTY(bool inspectorVisible READ inspectorVisible WRITE setInspectorVisible NOTIFY inspectorVisibleChanged)

public:
    explicit MacosGamepadInputAdapter(QObject *parent = nullptr);
    ~MacosGamepadInputAdapter() override;

    Q_INVOKABLE void selectGamepad(qint64 gamepadId, const QString &gamepadName) override;
    Q_INVOKABLE void clearSelection() override;
    QVariantList eventLog() const override;
    qint64 selectedGamepadId() const override;
    QString selectedGamepadName() const override;
    bool inspectorVisible() const override;
    void setInspectorVisible(bool visible) override;
    void rumble(qint64 gamepadId, quint16 strongMagnitude, quint16 weakMagnitude) override;

    // Installs the input handling for the selected controller and asks the
    // worker for its motion; false when the controller is not connected.
    bool bindSelectedController();

    // The worker's answer to the motion request with this id; answers to
    // older requests are ignored.
    void handleMotionOpenFinished(qint64 requestId, bool opened, const QString &inspectorStatus);
    qint64 motionRequestId() const { return m_motionRequestId; }

    // The element changes of the bound controller, as the framework reports them.
    void handleInputElement(qint64 controllerId, const GameControllerElement &element);

    // The monotonic clock (milliseconds) of the axis filter.
    void setClockForTesting(std::function<qint64()> clock);

Q_SIGNALS:
    void eventLogChanged();
    void selectedGamepadChanged();
    void inspectorVisibleChanged();

private:
    void rebind();
    void unbind();
    void startMotionBinding();
    void bindFrameworkMotionHandler(qint64 controllerId);
    void handleSdlMotion(float rawX, float rawY, float rawZ, qint64 timestampMs);
    void outputButton(int action, int button, float value);
    void outputAxis(int axis, float value);
    void outputMotion(int source, float yawRate, float pitchRate, float rollRate, qint64 timestamp);
    void addLogEntry(const QString &type, const QString &name, const QString &value);

    std::shared_ptr<GameControllerFramework> m_framework;
    qint64 m_selectedId = -1;
    QString m_selectedName;
    bool m_inspectorVisible = false;
    GamepadEventLog m_eventLog;
    qint64 m_boundId = -1;
    GamepadDpadTracker m_dpad;
    GamepadAxisFilter m_axisFilter;
    std::shared_ptr<QThread> m_sdlThread;
    MacosSdlMotionWorker *m_worker = nullptr;
    qint64 m_motionRequestId = 0;
    bool m_sdlMotionActive = false;
    std::function<qint64()> m_clock;
};
