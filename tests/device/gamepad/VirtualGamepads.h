#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>

#include <functional>
#include <map>
#include <memory>

class QObject;
class QThread;

namespace KorvanTest {

// Real SDL3 virtual gamepads, attached and driven on the shared "MacosSdl"
// thread, with their rumble requests recorded. The object holds SDL's
// joystick and gamepad subsystems (and the thread) while it exists.
class VirtualGamepads
{
public:
    struct PadOptions
    {
        QByteArray name = "Korvan Test Pad";
        quint16 vendorId = 0x1209;
        quint16 productId = 0x4b56;
        bool motionSensors = false; // 200 Hz gyroscope and accelerometer
    };

    VirtualGamepads();
    ~VirtualGamepads();
    VirtualGamepads(const VirtualGamepads &) = delete;
    VirtualGamepads &operator=(const VirtualGamepads &) = delete;

    // SDL's instance id of the new gamepad, 0 on failure.
    qint64 attach(const PadOptions &padOptions);
    void detach(qint64 id);
    // SDL's gamepad buttons and axes (SDL_GamepadButton, SDL_GamepadAxis).
    void setButton(qint64 id, int button, bool down);
    void setAxis(qint64 id, int axis, qint16 value);
    void sendGyro(qint64 id, float x, float y, float z);
    // Every (low, high) frequency magnitude pair the gamepad was asked for.
    QList<QPair<quint16, quint16>> rumbles(qint64 id) const;

    // Runs the function on the SDL thread and waits for it.
    void run(const std::function<void()> &function) const;
    QThread *thread() const;

    struct Pad;

private:
    std::shared_ptr<QThread> m_thread;
    QObject *m_context = nullptr;
    std::map<qint64, std::unique_ptr<Pad>> m_pads;
};

} // namespace KorvanTest
