#include "device/gamepad/MacosGamepadManager.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/gamepad/GamepadAliasStore.h"
#include "platform/GameControllerFramework.h"
#include "platform/MacosSdlThread.h"

#include <QtCore/QThread>
#include <QtCore/QVariantMap>

#include <SDL3/SDL.h>

namespace {

constexpr SDL_InitFlags kEnumerationSubsystems = SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD | SDL_INIT_EVENTS;

} // namespace

MacosGamepadManager::MacosGamepadManager(QObject *parent)
    : IGamepadManager(parent)
{
    m_aliases = GamepadAliasStore::load();
    m_sdlThread = acquireMacosSdlThread();
    m_sdlContext = new QObject;
    m_sdlContext->moveToThread(m_sdlThread.get());
    m_framework = GameControllerFramework::acquire();
}

MacosGamepadManager::~MacosGamepadManager()
{
    endSession();
    // A binding-key enumeration under way finishes before the context goes.
    QMetaObject::invokeMethod(m_sdlContext, [] {}, Qt::BlockingQueuedConnection);
    m_sdlContext->deleteLater();
    m_framework.reset();
    m_sdlThread.reset();
}

bool MacosGamepadManager::beginSession()
{
    if (m_sessionActive)
        return true;
    m_framework->setShouldMonitorBackgroundEvents(true);
    if (!m_connectObserver && !m_disconnectObserver) {
        m_connectObserver = connect(m_framework.get(), &GameControllerFramework::controllerConnected, this,
                                    [this] { onControllerConnection("macOS gamepad connected"); });
        m_disconnectObserver = connect(m_framework.get(), &GameControllerFramework::controllerDisconnected, this,
                                       [this] { onControllerConnection("macOS gamepad disconnected"); });
        m_framework->addConnectionObserver();
    }
    m_sessionActive = true;
    KV_DEBUG(logGamepad) << "macOS gamepad session started";
    return true;
}

void MacosGamepadManager::endSession()
{
    if (!m_sessionActive)
        return;
    disconnect(m_connectObserver);
    disconnect(m_disconnectObserver);
    m_connectObserver = {};
    m_disconnectObserver = {};
    m_framework->removeConnectionObserver();
    m_sessionActive = false;
    KV_DEBUG(logGamepad) << "macOS gamepad session ended";
}

void MacosGamepadManager::onControllerConnection(const char *message)
{
    KV_DEBUG(logGamepad) << message;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_sessionActive)
                refreshConnectedGamepads();
        },
        Qt::QueuedConnection);
}

void MacosGamepadManager::refreshConnectedGamepads()
{
    const quint64 generation = ++m_refreshGeneration;
    if (m_framework->controllers().isEmpty()) {
        rebuildGamepadList({});
        return;
    }
    // The manager outlives every job (its destructor drains the SDL queue);
    // an answer still queued when it goes is dropped with it.
    MacosGamepadManager *manager = this;
    QMetaObject::invokeMethod(
        m_sdlContext,
        [manager, generation] {
            const GamepadBindingKeysByName keysByName = buildSdlBindingKeysByName();
            QMetaObject::invokeMethod(
                manager,
                [manager, generation, keysByName] {
                    if (generation == manager->m_refreshGeneration)
                        manager->rebuildGamepadList(keysByName);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

GamepadBindingKeysByName MacosGamepadManager::buildSdlBindingKeysByName()
{
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_XBOX, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_XBOX_360, "1");
    GamepadBindingKeysByName keysByName;
    // SDL counts subsystem initialisations, so this pair leaves the
    // subsystems other holders keep open as they are.
    if (!SDL_InitSubSystem(kEnumerationSubsystems)) {
        qWarning() << "MacosGamepadManager::buildSdlBindingKeysByName -" << QString::fromUtf8(SDL_GetError());
        return keysByName;
    }
    int count = 0;
    SDL_JoystickID *ids = SDL_GetGamepads(&count);
    for (int i = 0; ids && i < count; ++i) {
        const char *sdlName = SDL_GetGamepadNameForID(ids[i]);
        const QString name = sdlName ? QString::fromUtf8(sdlName) : QString();
        char guidText[33] = {};
        SDL_GUIDToString(SDL_GetGamepadGUIDForID(ids[i]), guidText, sizeof guidText);
        keysByName[name].append(sdlGamepadBindingKey(QString::fromLatin1(guidText), SDL_GetGamepadVendorForID(ids[i]),
                                                     SDL_GetGamepadProductForID(ids[i]), name));
    }
    SDL_free(ids);
    SDL_QuitSubSystem(kEnumerationSubsystems);
    return keysByName;
}

void MacosGamepadManager::rebuildGamepadList(const GamepadBindingKeysByName &keysByName)
{
    const QList<GameControllerInfo> controllers = m_framework->controllers();
    m_gamepadCount = static_cast<int>(controllers.size());
    m_gamepadList = buildGamepadList(controllers, keysByName, m_aliases);
    for (const QVariant &entry : std::as_const(m_gamepadList)) {
        const QVariantMap map = entry.toMap();
        KV_DEBUG(logGamepad) << "macOS gamepad"
                             << "index" << map.value(QStringLiteral("index")).toInt() << "id"
                             << map.value(QStringLiteral("id")).toLongLong() << "bindingKey"
                             << map.value(QStringLiteral("bindingKey")).toString() << "name"
                             << map.value(QStringLiteral("name")).toString();
    }
    Q_EMIT gamepadStateChanged();
    KV_DEBUG(logGamepad).noquote() << "macOS refresh gamepads count" << m_gamepadCount << "hasGamepad"
                                   << (hasGamepad() ? "true" : "false");
}

bool MacosGamepadManager::hasGamepad() const
{
    return m_gamepadCount > 0;
}

int MacosGamepadManager::gamepadCount() const
{
    return m_gamepadCount;
}

QVariantList MacosGamepadManager::gamepadList() const
{
    return m_gamepadList;
}

void MacosGamepadManager::renameGamepad(qint64 gamepadId, const QString &nickname)
{
    QString bindingKey;
    for (const QVariant &entry : std::as_const(m_gamepadList)) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("id")).toLongLong() == gamepadId) {
            bindingKey = map.value(QStringLiteral("bindingKey")).toString();
            break;
        }
    }
    if (bindingKey.isEmpty()) {
        qWarning() << "MacosGamepadManager::renameGamepad - gamepad not found"
                   << "id" << gamepadId;
        return;
    }
    const QString trimmed = nickname.trimmed();
    if (trimmed.isEmpty())
        m_aliases.remove(bindingKey);
    else
        m_aliases.insert(bindingKey, trimmed);
    GamepadAliasStore::save(m_aliases);
    for (QVariant &entry : m_gamepadList) {
        QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("bindingKey")).toString() == bindingKey) {
            map.insert(QStringLiteral("nickname"), trimmed);
            entry = map;
        }
    }
    Q_EMIT gamepadStateChanged();
}
