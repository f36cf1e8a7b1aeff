#include "platform/GameControllerFramework.h"

#include "platform/MacosSdlThread.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <SDL3/SDL.h>

#include <algorithm>
#include <functional>

// On Linux the controller framework is SDL3's gamepad layer, driven on the
// shared SDL thread: a controller's id is SDL's joystick instance id, its
// vendor name SDL's gamepad name and its product category SDL's gamepad type
// text. SDL has no motion profile of the framework's kind, so none is offered.

namespace {

// How often SDL's events are pumped while someone watches connections or a
// controller's input.
constexpr int kPumpIntervalMs = 4;
// SDL's axes run from -32768 to 32767.
constexpr float kAxisFullScale = 32767.0f;
// Eleven buttons, two triggers, two thumbsticks and the direction pad.
constexpr int kInputElementCount = 16;

const QString kDirectionPad = QStringLiteral("Direction Pad");
const QString kLeftThumbstick = QStringLiteral("Left Thumbstick");
const QString kRightThumbstick = QStringLiteral("Right Thumbstick");
const QString kLeftTrigger = QStringLiteral("Left Trigger");
const QString kRightTrigger = QStringLiteral("Right Trigger");

float scaledAxis(Sint16 raw)
{
    return std::clamp(static_cast<float>(raw) / kAxisFullScale, -1.0f, 1.0f);
}

QString buttonElementName(SDL_GamepadButton button)
{
    switch (button) {
    case SDL_GAMEPAD_BUTTON_SOUTH: return QStringLiteral("Button A");
    case SDL_GAMEPAD_BUTTON_EAST: return QStringLiteral("Button B");
    case SDL_GAMEPAD_BUTTON_WEST: return QStringLiteral("Button X");
    case SDL_GAMEPAD_BUTTON_NORTH: return QStringLiteral("Button Y");
    case SDL_GAMEPAD_BUTTON_BACK: return QStringLiteral("Button Options");
    case SDL_GAMEPAD_BUTTON_GUIDE: return QStringLiteral("Button Home");
    case SDL_GAMEPAD_BUTTON_START: return QStringLiteral("Button Menu");
    case SDL_GAMEPAD_BUTTON_LEFT_STICK: return QStringLiteral("Left Thumbstick Button");
    case SDL_GAMEPAD_BUTTON_RIGHT_STICK: return QStringLiteral("Right Thumbstick Button");
    case SDL_GAMEPAD_BUTTON_LEFT_SHOULDER: return QStringLiteral("Left Shoulder");
    case SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER: return QStringLiteral("Right Shoulder");
    case SDL_GAMEPAD_BUTTON_DPAD_UP:
    case SDL_GAMEPAD_BUTTON_DPAD_DOWN:
    case SDL_GAMEPAD_BUTTON_DPAD_LEFT:
    case SDL_GAMEPAD_BUTTON_DPAD_RIGHT: return kDirectionPad;
    default: return {};
    }
}

QString axisElementName(SDL_GamepadAxis axis)
{
    switch (axis) {
    case SDL_GAMEPAD_AXIS_LEFTX:
    case SDL_GAMEPAD_AXIS_LEFTY: return kLeftThumbstick;
    case SDL_GAMEPAD_AXIS_RIGHTX:
    case SDL_GAMEPAD_AXIS_RIGHTY: return kRightThumbstick;
    case SDL_GAMEPAD_AXIS_LEFT_TRIGGER: return kLeftTrigger;
    case SDL_GAMEPAD_AXIS_RIGHT_TRIGGER: return kRightTrigger;
    default: return {};
    }
}

GameControllerElement stickElement(SDL_Gamepad *gamepad, const QString &name, SDL_GamepadAxis xAxis,
                                   SDL_GamepadAxis yAxis)
{
    GameControllerElement element;
    element.kind = GameControllerElement::Kind::DirectionPad;
    element.name = name;
    element.x = scaledAxis(SDL_GetGamepadAxis(gamepad, xAxis));
    // SDL reports down as positive; the framework reports up as positive.
    element.y = -scaledAxis(SDL_GetGamepadAxis(gamepad, yAxis));
    return element;
}

// The element's state now, read from the opened gamepad.
GameControllerElement currentElement(SDL_Gamepad *gamepad, const QString &name)
{
    if (name == kLeftThumbstick)
        return stickElement(gamepad, name, SDL_GAMEPAD_AXIS_LEFTX, SDL_GAMEPAD_AXIS_LEFTY);
    if (name == kRightThumbstick)
        return stickElement(gamepad, name, SDL_GAMEPAD_AXIS_RIGHTX, SDL_GAMEPAD_AXIS_RIGHTY);
    GameControllerElement element;
    element.name = name;
    if (name == kDirectionPad) {
        element.kind = GameControllerElement::Kind::DirectionPad;
        const auto down = [gamepad](SDL_GamepadButton button) {
            return SDL_GetGamepadButton(gamepad, button) ? 1.0f : 0.0f;
        };
        element.x = down(SDL_GAMEPAD_BUTTON_DPAD_RIGHT) - down(SDL_GAMEPAD_BUTTON_DPAD_LEFT);
        element.y = down(SDL_GAMEPAD_BUTTON_DPAD_UP) - down(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
        return element;
    }
    element.kind = GameControllerElement::Kind::Button;
    if (name == kLeftTrigger || name == kRightTrigger) {
        const SDL_GamepadAxis axis = name == kLeftTrigger ? SDL_GAMEPAD_AXIS_LEFT_TRIGGER : SDL_GAMEPAD_AXIS_RIGHT_TRIGGER;
        element.value = std::clamp(scaledAxis(SDL_GetGamepadAxis(gamepad, axis)), 0.0f, 1.0f);
        element.pressed = element.value > 0.0f;
        return element;
    }
    for (int button = 0; button < SDL_GAMEPAD_BUTTON_COUNT; ++button) {
        const auto sdlButton = static_cast<SDL_GamepadButton>(button);
        if (buttonElementName(sdlButton) == name) {
            element.pressed = SDL_GetGamepadButton(gamepad, sdlButton);
            element.value = element.pressed ? 1.0f : 0.0f;
            break;
        }
    }
    return element;
}

QString utf8Text(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Everything the framework does with SDL, on the shared SDL thread. The
// callbacks it is given hand their values over to the main thread.
class SdlControllerSide : public QObject
{
public:
    using ListChanged = std::function<void(const QList<GameControllerInfo> &list, const QList<qint64> &connected,
                                           const QList<qint64> &disconnected)>;
    using InputChanged = std::function<void(qint64 id, const QList<GameControllerElement> &elements)>;

    SdlControllerSide(ListChanged listChanged, InputChanged inputChanged)
        : m_listChanged(std::move(listChanged))
        , m_inputChanged(std::move(inputChanged))
        , m_pumpTimer(new QTimer(this))
    {
        m_pumpTimer->setInterval(kPumpIntervalMs);
        m_pumpTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_pumpTimer, &QTimer::timeout, this, [this] { pump(); });
    }

    QList<GameControllerInfo> start()
    {
        m_initialised = SDL_InitSubSystem(SDL_INIT_GAMEPAD);
        if (!m_initialised) {
            qWarning() << "GameControllerFramework: SDL gamepad init failed" << utf8Text(SDL_GetError());
            return {};
        }
        SDL_SetGamepadEventsEnabled(true);
        m_known = enumerate();
        return m_known;
    }

    void stop()
    {
        m_pumpTimer->stop();
        for (SDL_Gamepad *gamepad : std::as_const(m_observed))
            SDL_CloseGamepad(gamepad);
        m_observed.clear();
        if (m_initialised)
            SDL_QuitSubSystem(SDL_INIT_GAMEPAD);
        m_initialised = false;
    }

    void setPumping(bool pumping)
    {
        if (!m_initialised)
            return;
        if (pumping && !m_pumpTimer->isActive()) {
            m_pumpTimer->start();
            pump();
        } else if (!pumping) {
            m_pumpTimer->stop();
        }
    }

    void observe(qint64 id)
    {
        if (!m_initialised || m_observed.contains(id))
            return;
        if (SDL_Gamepad *gamepad = SDL_OpenGamepad(static_cast<SDL_JoystickID>(id)))
            m_observed.insert(id, gamepad);
        else
            qWarning() << "GameControllerFramework: SDL gamepad open failed" << id << utf8Text(SDL_GetError());
    }

    void stopObserving(qint64 id)
    {
        if (SDL_Gamepad *gamepad = m_observed.take(id))
            SDL_CloseGamepad(gamepad);
    }

private:
    QList<GameControllerInfo> enumerate() const
    {
        QList<GameControllerInfo> list;
        int count = 0;
        SDL_JoystickID *ids = SDL_GetGamepads(&count);
        for (int i = 0; ids && i < count; ++i) {
            GameControllerInfo info;
            info.id = ids[i];
            info.vendorName = utf8Text(SDL_GetGamepadNameForID(ids[i]));
            info.productCategory = utf8Text(SDL_GetGamepadStringForType(SDL_GetGamepadTypeForID(ids[i])));
            list.append(info);
        }
        SDL_free(ids);
        return list;
    }

    void pump()
    {
        SDL_PumpEvents();
        bool listChanged = false;
        QHash<qint64, QStringList> changed;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
            case SDL_EVENT_GAMEPAD_ADDED:
            case SDL_EVENT_GAMEPAD_REMOVED: listChanged = true; break;
            case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
            case SDL_EVENT_GAMEPAD_BUTTON_UP:
                markChanged(&changed, event.gbutton.which,
                            buttonElementName(static_cast<SDL_GamepadButton>(event.gbutton.button)));
                break;
            case SDL_EVENT_GAMEPAD_AXIS_MOTION:
                markChanged(&changed, event.gaxis.which, axisElementName(static_cast<SDL_GamepadAxis>(event.gaxis.axis)));
                break;
            default: break;
            }
        }
        for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
            SDL_Gamepad *gamepad = m_observed.value(it.key());
            if (!gamepad)
                continue;
            QList<GameControllerElement> elements;
            for (const QString &name : it.value())
                elements.append(currentElement(gamepad, name));
            m_inputChanged(it.key(), elements);
        }
        if (listChanged)
            publishList();
    }

    void markChanged(QHash<qint64, QStringList> *changed, SDL_JoystickID id, const QString &name) const
    {
        if (name.isEmpty() || !m_observed.contains(id))
            return;
        QStringList &names = (*changed)[id];
        if (!names.contains(name))
            names.append(name);
    }

    void publishList()
    {
        const QList<GameControllerInfo> list = enumerate();
        QList<qint64> connected;
        QList<qint64> disconnected;
        const auto listed = [](const QList<GameControllerInfo> &in, qint64 id) {
            return std::any_of(in.cbegin(), in.cend(), [id](const GameControllerInfo &info) { return info.id == id; });
        };
        for (const GameControllerInfo &info : list) {
            if (!listed(m_known, info.id))
                connected.append(info.id);
        }
        for (const GameControllerInfo &info : std::as_const(m_known)) {
            if (!listed(list, info.id)) {
                disconnected.append(info.id);
                stopObserving(info.id);
            }
        }
        m_known = list;
        if (!connected.isEmpty() || !disconnected.isEmpty())
            m_listChanged(list, connected, disconnected);
    }

    ListChanged m_listChanged;
    InputChanged m_inputChanged;
    QTimer *m_pumpTimer;
    bool m_initialised = false;
    QList<GameControllerInfo> m_known;
    QHash<qint64, SDL_Gamepad *> m_observed;
};

std::weak_ptr<GameControllerFramework> sharedFramework;

} // namespace

QString gameControllerElementClassName(GameControllerElement::Kind kind)
{
    switch (kind) {
    case GameControllerElement::Kind::Button: return QStringLiteral("ControllerButtonInput");
    case GameControllerElement::Kind::Axis: return QStringLiteral("ControllerAxisInput");
    case GameControllerElement::Kind::DirectionPad: return QStringLiteral("ControllerDirectionPad");
    }
    return {};
}

struct GameControllerFramework::Private
{
    std::shared_ptr<QThread> sdlThread;
    SdlControllerSide *side = nullptr;
    QList<GameControllerInfo> controllers;
    int connectionObservers = 0;
    QSet<qint64> observedInput;
    bool pumping = false;

    template <typename Function> void onSdlThread(Function function, Qt::ConnectionType type = Qt::QueuedConnection)
    {
        QMetaObject::invokeMethod(side, std::move(function), type);
    }
};

std::shared_ptr<GameControllerFramework> GameControllerFramework::acquire()
{
    if (std::shared_ptr<GameControllerFramework> alive = sharedFramework.lock())
        return alive;
    std::shared_ptr<GameControllerFramework> created(new GameControllerFramework);
    sharedFramework = created;
    return created;
}

GameControllerFramework::GameControllerFramework()
    : d(std::make_unique<Private>())
{
    d->sdlThread = acquireMacosSdlThread();
    // The side posts to this object only from its own slots; the destructor
    // stops it with a blocking call before this object goes, and events still
    // queued for this object are dropped with it.
    d->side = new SdlControllerSide(
        [this](const QList<GameControllerInfo> &list, const QList<qint64> &connected, const QList<qint64> &disconnected) {
            QMetaObject::invokeMethod(
                this,
                [this, list, connected, disconnected] {
                    d->controllers = list;
                    for (qint64 id : disconnected)
                        d->observedInput.remove(id);
                    updatePumping();
                    if (d->connectionObservers > 0) {
                        for (qint64 id : connected)
                            Q_EMIT controllerConnected(id);
                        for (qint64 id : disconnected)
                            Q_EMIT controllerDisconnected(id);
                    }
                },
                Qt::QueuedConnection);
        },
        [this](qint64 id, const QList<GameControllerElement> &elements) {
            QMetaObject::invokeMethod(
                this,
                [this, id, elements] {
                    for (const GameControllerElement &element : elements) {
                        if (!d->observedInput.contains(id))
                            return;
                        Q_EMIT inputValueChanged(id, element);
                    }
                },
                Qt::QueuedConnection);
        });
    d->side->moveToThread(d->sdlThread.get());
    SdlControllerSide *side = d->side;
    QList<GameControllerInfo> initial;
    d->onSdlThread([side, &initial] { initial = side->start(); }, Qt::BlockingQueuedConnection);
    d->controllers = initial;
}

GameControllerFramework::~GameControllerFramework()
{
    SdlControllerSide *side = d->side;
    d->onSdlThread(
        [side] {
            side->stop();
            side->deleteLater();
        },
        Qt::BlockingQueuedConnection);
}

QList<GameControllerInfo> GameControllerFramework::controllers() const
{
    return d->controllers;
}

bool GameControllerFramework::findController(qint64 id, GameControllerInfo *info) const
{
    for (const GameControllerInfo &controller : std::as_const(d->controllers)) {
        if (controller.id == id) {
            if (info)
                *info = controller;
            return true;
        }
    }
    return false;
}

void GameControllerFramework::setShouldMonitorBackgroundEvents(bool monitor)
{
    d->onSdlThread([monitor] { SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, monitor ? "1" : "0"); });
}

void GameControllerFramework::addConnectionObserver()
{
    ++d->connectionObservers;
    updatePumping();
}

void GameControllerFramework::removeConnectionObserver()
{
    d->connectionObservers = std::max(0, d->connectionObservers - 1);
    updatePumping();
}

void GameControllerFramework::observeInput(qint64 id)
{
    if (!findController(id) || d->observedInput.contains(id))
        return;
    d->observedInput.insert(id);
    SdlControllerSide *side = d->side;
    d->onSdlThread([side, id] { side->observe(id); });
    updatePumping();
}

void GameControllerFramework::stopObservingInput(qint64 id)
{
    if (!d->observedInput.remove(id))
        return;
    SdlControllerSide *side = d->side;
    d->onSdlThread([side, id] { side->stopObserving(id); });
    updatePumping();
}

int GameControllerFramework::inputElementCount(qint64 id) const
{
    return findController(id) ? kInputElementCount : 0;
}

bool GameControllerFramework::hasMotionProfile(qint64) const
{
    return false;
}

void GameControllerFramework::updatePumping()
{
    const bool pumping = d->connectionObservers > 0 || !d->observedInput.isEmpty();
    if (pumping == d->pumping)
        return;
    d->pumping = pumping;
    SdlControllerSide *side = d->side;
    d->onSdlThread([side, pumping] { side->setPumping(pumping); });
}
