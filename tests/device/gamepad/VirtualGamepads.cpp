#include "VirtualGamepads.h"

#include "platform/MacosSdlThread.h"

#include <QtCore/QDebug>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QThread>

#include <SDL3/SDL.h>

namespace KorvanTest {

constexpr SDL_InitFlags kSubsystems = SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD;

struct VirtualGamepads::Pad
{
    SDL_Joystick *joystick = nullptr;
    mutable QMutex mutex;
    QList<QPair<quint16, quint16>> rumbles;
    SDL_VirtualJoystickSensorDesc sensors[2] = {{SDL_SENSOR_GYRO, 200.0f}, {SDL_SENSOR_ACCEL, 200.0f}};
};

namespace {

bool SDLCALL recordRumble(void *userdata, Uint16 low, Uint16 high)
{
    auto *pad = static_cast<VirtualGamepads::Pad *>(userdata);
    QMutexLocker locker(&pad->mutex);
    pad->rumbles.append({low, high});
    return true;
}

} // namespace

VirtualGamepads::VirtualGamepads()
    : m_thread(acquireMacosSdlThread())
    , m_context(new QObject)
{
    m_context->moveToThread(m_thread.get());
    run([] {
        // Only the virtual gamepads of the tests: no HID devices of the machine.
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        if (!SDL_InitSubSystem(kSubsystems))
            qWarning() << "VirtualGamepads: SDL init failed" << SDL_GetError();
    });
}

VirtualGamepads::~VirtualGamepads()
{
    while (!m_pads.empty())
        detach(m_pads.begin()->first);
    run([] { SDL_QuitSubSystem(kSubsystems); });
    QObject *context = m_context;
    run([context] { context->deleteLater(); });
}

void VirtualGamepads::run(const std::function<void()> &function) const
{
    QMetaObject::invokeMethod(m_context, function, Qt::BlockingQueuedConnection);
}

QThread *VirtualGamepads::thread() const
{
    return m_thread.get();
}

qint64 VirtualGamepads::attach(const PadOptions &padOptions)
{
    auto pad = std::make_unique<Pad>();
    Pad *raw = pad.get();
    qint64 id = 0;
    run([&] {
        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.vendor_id = padOptions.vendorId;
        desc.product_id = padOptions.productId;
        desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
        desc.nbuttons = SDL_GAMEPAD_BUTTON_DPAD_RIGHT + 1;
        desc.name = padOptions.name.constData();
        if (padOptions.motionSensors) {
            desc.nsensors = 2;
            desc.sensors = raw->sensors;
        }
        desc.userdata = raw;
        desc.Rumble = recordRumble;
        const SDL_JoystickID joystickId = SDL_AttachVirtualJoystick(&desc);
        if (joystickId == 0) {
            qWarning() << "VirtualGamepads: attach failed" << SDL_GetError();
            return;
        }
        raw->joystick = SDL_OpenJoystick(joystickId);
        id = joystickId;
    });
    if (id != 0)
        m_pads.emplace(id, std::move(pad));
    return id;
}

void VirtualGamepads::detach(qint64 id)
{
    const auto it = m_pads.find(id);
    if (it == m_pads.end())
        return;
    Pad *pad = it->second.get();
    run([pad, id] {
        SDL_DetachVirtualJoystick(static_cast<SDL_JoystickID>(id));
        if (pad->joystick)
            SDL_CloseJoystick(pad->joystick);
    });
    m_pads.erase(it);
}

void VirtualGamepads::setButton(qint64 id, int button, bool down)
{
    Pad *pad = m_pads.at(id).get();
    run([pad, button, down] { SDL_SetJoystickVirtualButton(pad->joystick, button, down); });
}

void VirtualGamepads::setAxis(qint64 id, int axis, qint16 value)
{
    Pad *pad = m_pads.at(id).get();
    run([pad, axis, value] { SDL_SetJoystickVirtualAxis(pad->joystick, axis, value); });
}

void VirtualGamepads::sendGyro(qint64 id, float x, float y, float z)
{
    Pad *pad = m_pads.at(id).get();
    run([pad, x, y, z] {
        const float data[3] = {x, y, z};
        SDL_SendJoystickVirtualSensorData(pad->joystick, SDL_SENSOR_GYRO, SDL_GetTicksNS(), data, 3);
    });
}

QList<QPair<quint16, quint16>> VirtualGamepads::rumbles(qint64 id) const
{
    const Pad *pad = m_pads.at(id).get();
    QMutexLocker locker(&pad->mutex);
    return pad->rumbles;
}

} // namespace KorvanTest
