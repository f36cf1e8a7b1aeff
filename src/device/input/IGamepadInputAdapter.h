#pragma once

#include <QtCore/QObject>
#include <QtCore/QVariantList>

// The events of the one selected desktop game controller, and rumble back to
// a controller. The newest adapter constructed is the process-wide instance
// through which phones send their rumble. Main thread only.
class IGamepadInputAdapter : public QObject
{
    Q_OBJECT

public:
    explicit IGamepadInputAdapter(QObject *parent = nullptr);
    ~IGamepadInputAdapter() override;

    // The process-wide adapter, or null while none exists.
    static IGamepadInputAdapter *instance();

    Q_INVOKABLE virtual void selectGamepad(qint64 gamepadId, const QString &gamepadName) = 0;
    Q_INVOKABLE virtual void clearSelection() = 0;
    virtual QVariantList eventLog() const = 0;
    // Negative when no controller is selected.
    virtual qint64 selectedGamepadId() const = 0;
    virtual QString selectedGamepadName() const = 0;
    virtual bool inspectorVisible() const = 0;
    virtual void setInspectorVisible(bool visible) = 0;
    // Magnitudes from 0 (off) to 65535.
    virtual void rumble(qint64 gamepadId, quint16 strongMagnitude, quint16 weakMagnitude) = 0;

Q_SIGNALS:
    // action 0 press, 1 release; value 1.0 pressed, 0.0 released, or analogue.
    void gamepadButtonEventReceived(qint64 gamepadId, int action, int button, float value);
    void gamepadAxisEventReceived(qint64 gamepadId, int axis, float value);
    // timestamp in milliseconds since the epoch.
    void gamepadMotionEventReceived(qint64 gamepadId, int source, float yawRate, float pitchRate, float rollRate,
                                    qint64 timestamp);
};
