#include "device/gamepad/MacosSdlMotionWorker.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimer>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPollIntervalMs = 16;
constexpr SDL_InitFlags kWorkerSubsystems = SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD | SDL_INIT_EVENTS | SDL_INIT_SENSOR;
constexpr float kRestingRate = 0.0005f;
constexpr int kMaxMagnitude = 65535;
constexpr Uint32 kRumbleDurationMs = 30000;

QString foldedName(const QString &name)
{
    return name.trimmed().toCaseFolded();
}

QString sdlError()
{
    return QString::fromUtf8(SDL_GetError());
}

QString fixed1(float value)
{
    return QString::number(value, 'f', 1);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

bool sdlGamepadNamesMatch(const QString &selectedName, const QString &sdlName)
{
    const QString a = foldedName(selectedName);
    const QString b = foldedName(sdlName);
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QString proController = QStringLiteral("pro controller");
    return a == b || a.contains(b) || b.contains(a) || (a.contains(proController) && b.contains(proController));
}

int chooseSdlGamepad(const QString &selectedName, const QStringList &sdlNames)
{
    for (qsizetype i = 0; i < sdlNames.size(); ++i) {
        if (sdlGamepadNamesMatch(selectedName, sdlNames.at(i)))
            return static_cast<int>(i);
    }
    return sdlNames.size() == 1 ? 0 : -1;
}

bool gyroSampleAtRest(float x, float y, float z)
{
    return std::abs(x) <= kRestingRate && std::abs(y) <= kRestingRate && std::abs(z) <= kRestingRate;
}

MacosSdlMotionWorker::MacosSdlMotionWorker(QObject *parent)
    : QObject(parent)
    , m_pollTimer(new QTimer(this))
{
    m_pollTimer->setInterval(kPollIntervalMs);
    m_pollTimer->setTimerType(Qt::PreciseTimer);
    connect(m_pollTimer, &QTimer::timeout, this, &MacosSdlMotionWorker::poll);
}

MacosSdlMotionWorker::~MacosSdlMotionWorker()
{
    closeGamepad();
}

void MacosSdlMotionWorker::openGamepad(qint64 requestId, const QString &selectedGamepadName)
{
    if (m_gamepad) {
        Q_EMIT openFinished(requestId, m_motionActive, QString());
        return;
    }
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ENHANCED_REPORTS, "1");
    if (!m_sdlInitialised) {
        if (!SDL_InitSubSystem(kWorkerSubsystems)) {
            const QString error = sdlError();
            KV_DEBUG(logGamepad) << "MacosSdlMotionWorker::openGamepad init failed" << error;
            Q_EMIT openFinished(requestId, false, QStringLiteral("SDL sensor init failed: %1").arg(error));
            return;
        }
        m_sdlInitialised = true;
        SDL_SetGamepadEventsEnabled(true);
        SDL_SetJoystickEventsEnabled(true);
    }

    SDL_PumpEvents();
    SDL_UpdateGamepads();
    int count = 0;
    SDL_JoystickID *ids = SDL_GetGamepads(&count);
    QStringList sdlNames;
    for (int i = 0; ids && i < count; ++i) {
        const char *name = SDL_GetGamepadNameForID(ids[i]);
        sdlNames.append(name ? QString::fromUtf8(name) : QString());
        KV_DEBUG(logGamepad) << "MacosSdlMotionWorker::openGamepad candidate"
                             << "selectedName" << selectedGamepadName << "sdlId" << ids[i] << "sdlName"
                             << sdlNames.last();
    }
    const int chosen = chooseSdlGamepad(selectedGamepadName, sdlNames);
    const SDL_JoystickID sdlId = chosen >= 0 ? ids[chosen] : 0;
    SDL_free(ids);
    if (chosen < 0) {
        KV_DEBUG(logGamepad) << "MacosSdlMotionWorker::openGamepad no matching SDL gamepad"
                             << "selectedName" << selectedGamepadName << "count" << count;
        Q_EMIT openFinished(requestId, false, QString());
        return;
    }

    SDL_Gamepad *gamepad = SDL_OpenGamepad(sdlId);
    if (!gamepad) {
        KV_DEBUG(logGamepad) << "MacosSdlMotionWorker::openGamepad open failed"
                             << "sdlId" << sdlId << sdlError();
        Q_EMIT openFinished(requestId, false, QString());
        return;
    }
    const bool hasGyro = SDL_GamepadHasSensor(gamepad, SDL_SENSOR_GYRO);
    const bool hasAccel = SDL_GamepadHasSensor(gamepad, SDL_SENSOR_ACCEL);
    const float gyroRate = hasGyro ? SDL_GetGamepadSensorDataRate(gamepad, SDL_SENSOR_GYRO) : 0.0f;
    const float accelRate = hasAccel ? SDL_GetGamepadSensorDataRate(gamepad, SDL_SENSOR_ACCEL) : 0.0f;

    // A controller without a usable gyroscope stays open for its rumble
    // motors; it is still polled so that its disconnection is noticed.
    m_gamepad = gamepad;
    m_sdlId = sdlId;
    m_motionActive = false;
    m_pollTimer->start();
    if (!hasGyro) {
        KV_DEBUG(logGamepad) << "MacosSdlMotionWorker::openGamepad no gyro sensor"
                             << "sdlId" << sdlId << "hasAccel" << hasAccel;
        Q_EMIT openFinished(requestId, false, QString());
        return;
    }
    if (!SDL_SetGamepadSensorEnabled(gamepad, SDL_SENSOR_GYRO, true)) {
        KV_DEBUG(logGamepad) << "MacosSdlMotionWorker::openGamepad enable gyro failed" << sdlError();
        Q_EMIT openFinished(requestId, false, QString());
        return;
    }
    if (hasAccel)
        SDL_SetGamepadSensorEnabled(gamepad, SDL_SENSOR_ACCEL, true);
    m_motionActive = true;
    const char *sdlName = SDL_GetGamepadName(gamepad);
    KV_DEBUG(logGamepad) << "MacosSdlMotionWorker::openGamepad bound"
                         << "sdlId" << sdlId << "name" << (sdlName ? QString::fromUtf8(sdlName) : QString())
                         << "hasGyro" << hasGyro << "hasAccel" << hasAccel << "gyroRate" << gyroRate << "accelRate"
                         << accelRate;
    Q_EMIT openFinished(requestId, true,
                        QStringLiteral("bound: SDL gyro=%1 rate=%2, accel=%3 rate=%4")
                            .arg(boolText(true), fixed1(gyroRate), boolText(hasAccel), fixed1(accelRate)));
}

void MacosSdlMotionWorker::poll()
{
    if (!m_gamepad)
        return;
    if (!SDL_GamepadConnected(m_gamepad)) {
        closeAfterDisconnect("MacosSdlMotionWorker::poll disconnected before update");
        return;
    }
    SDL_UpdateGamepads();
    if (!SDL_GamepadConnected(m_gamepad)) {
        closeAfterDisconnect("MacosSdlMotionWorker::poll disconnected after update");
        return;
    }
    if (!m_motionActive)
        return;
    float rates[3] = {};
    if (!SDL_GetGamepadSensorData(m_gamepad, SDL_SENSOR_GYRO, rates, 3)) {
        KV_DEBUG(logGamepad) << "MacosSdlMotionWorker::poll read gyro failed"
                             << "sdlId" << m_sdlId << sdlError();
        return;
    }
    if (gyroSampleAtRest(rates[0], rates[1], rates[2]))
        return;
    Q_EMIT motionSampled(rates[0], rates[1], rates[2], QDateTime::currentMSecsSinceEpoch());
}

void MacosSdlMotionWorker::closeAfterDisconnect(const char *message)
{
    KV_DEBUG(logGamepad) << message << "sdlId" << m_sdlId;
    closeGamepad();
    Q_EMIT gamepadDisconnected();
}

void MacosSdlMotionWorker::closeGamepad()
{
    m_pollTimer->stop();
    if (m_gamepad) {
        KV_DEBUG(logGamepad) << "MacosSdlMotionWorker::closeGamepad"
                             << "sdlId" << m_sdlId;
        SDL_CloseGamepad(m_gamepad);
        m_gamepad = nullptr;
    }
    m_sdlId = -1;
    m_motionActive = false;
    if (m_sdlInitialised) {
        SDL_QuitSubSystem(kWorkerSubsystems);
        m_sdlInitialised = false;
    }
}

void MacosSdlMotionWorker::rumble(int strongMagnitude, int weakMagnitude)
{
    if (!m_gamepad)
        return;
    const auto strong = static_cast<Uint16>(std::clamp(strongMagnitude, 0, kMaxMagnitude));
    const auto weak = static_cast<Uint16>(std::clamp(weakMagnitude, 0, kMaxMagnitude));
    const Uint32 duration = strong == 0 && weak == 0 ? 0 : kRumbleDurationMs;
    if (!SDL_RumbleGamepad(m_gamepad, strong, weak, duration)) {
        KV_DEBUG(logGamepad) << "MacosSdlMotionWorker::rumble failed"
                             << "sdlId" << m_sdlId << sdlError();
    }
}
