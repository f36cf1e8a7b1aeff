#pragma once

#include "device/gamepad/GamepadBindingKeys.h"
#include "device/input/IGamepadManager.h"

#include <QtCore/QHash>
#include <QtCore/QMetaObject>

#include <memory>

class GameControllerFramework;
class QThread;

// The desktop's game controllers as the platform's controller framework
// lists them, each with a process-local id and a binding key that stays the
// same across runs (from SDL when SDL names the controller, otherwise from
// the framework), and the user's nicknames by binding key. One per process;
// main thread.
class MacosGamepadManager : public IGamepadManager
{
    Q_OBJECT
    Q_PROPERTY(bool hasGamepad READ hasGamepad NOTIFY gamepadStateChanged)
    Q_PROPERTY(int gamepadCount READ gamepadCount NOTIFY gamepadStateChanged)
    Q_PROPERTY(QVariantList gamepadList READ gamepadList NOTIFY gamepadStateChanged)

public:
    explicit MacosGamepadManager(QObject *parent = nullptr);
    ~MacosGamepadManager() override;

    Q_INVOKABLE bool beginSession() override;
    Q_INVOKABLE void endSession() override;
    Q_INVOKABLE void refreshConnectedGamepads() override;
    bool hasGamepad() const override;
    int gamepadCount() const override;
    QVariantList gamepadList() const override;

    // Sets the nickname of the controller's binding key; a blank one removes it.
    Q_INVOKABLE void renameGamepad(qint64 gamepadId, const QString &nickname);

    // SDL's gamepads by name with their binding keys. Runs on the SDL thread.
    static GamepadBindingKeysByName buildSdlBindingKeysByName();

Q_SIGNALS:
    void gamepadStateChanged();

private:
    void rebuildGamepadList(const GamepadBindingKeysByName &keysByName);
    void onControllerConnection(const char *message);

    std::shared_ptr<GameControllerFramework> m_framework;
    bool m_sessionActive = false;
    int m_gamepadCount = 0;
    QVariantList m_gamepadList;
    QMetaObject::Connection m_connectObserver;
    QMetaObject::Connection m_disconnectObserver;
    QHash<QString, QString> m_aliases;
    std::shared_ptr<QThread> m_sdlThread;
    QObject *m_sdlContext = nullptr;
    quint64 m_refreshGeneration = 0;
};
