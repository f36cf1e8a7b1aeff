#pragma once

#include <QtCore/QObject>
#include <QtCore/QVariantList>

// The list of desktop game controllers connected to this computer, as the
// interface sees it. Platform classes implement it; lives on the main thread.
class IGamepadManager : public QObject
{
    Q_OBJECT

public:
    explicit IGamepadManager(QObject *parent = nullptr);
    ~IGamepadManager() override;

    // Starts and stops watching controllers being connected and disconnected.
    Q_INVOKABLE virtual bool beginSession() = 0;
    Q_INVOKABLE virtual void endSession() = 0;
    Q_INVOKABLE virtual void refreshConnectedGamepads() = 0;
    virtual bool hasGamepad() const = 0;
    virtual int gamepadCount() const = 0;
    // One map per listed controller; the keys are the implementation's.
    virtual QVariantList gamepadList() const = 0;
};
