#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

// One connected game controller as the platform's controller framework lists it.
struct GameControllerInfo
{
    qint64 id = -1;          // the controller's identity inside this process, never negative
    QString vendorName;      // empty when the platform gives none
    QString productCategory; // the platform's kind of controller
};

// One changed element of a controller's physical input profile, under the
// framework's element names ("Button A", "Left Trigger", "Left Thumbstick",
// "Direction Pad", ...).
struct GameControllerElement
{
    enum class Kind {
        Button,       // value 0 to 1; pressed
        Axis,         // value -1 to 1
        DirectionPad, // x and y -1 to 1, up and right positive
    };
    Kind kind = Kind::Button;
    QString name;
    float value = 0.0f;
    bool pressed = false;
    float x = 0.0f;
    float y = 0.0f;
};

// The platform's name of an element class, for logs.
QString gameControllerElementClassName(GameControllerElement::Kind kind);

// The platform's game-controller framework: the controller list, connect and
// disconnect notifications, element changes of the controllers whose input
// is observed, and whether a controller has a motion profile. One instance
// per process, shared by its holders; it lives on the main thread and
// delivers everything there.
class GameControllerFramework : public QObject
{
    Q_OBJECT

public:
    // The process-wide framework, created on first use and ended when the
    // last holder lets go. Main thread only.
    static std::shared_ptr<GameControllerFramework> acquire();
    ~GameControllerFramework() override;

    // The controllers connected now, in the platform's enumeration order.
    QList<GameControllerInfo> controllers() const;
    bool findController(qint64 id, GameControllerInfo *info = nullptr) const;
    // Keeps controller events coming while the application is in the background.
    void setShouldMonitorBackgroundEvents(bool monitor);
    // While at least one connection observer is registered the framework
    // watches for controllers being connected and disconnected.
    void addConnectionObserver();
    void removeConnectionObserver();
    // Element changes of a controller are delivered while its input is
    // observed; observing stops by itself when the controller goes away.
    void observeInput(qint64 id);
    void stopObservingInput(qint64 id);
    // Number of elements of a controller's physical input profile.
    int inputElementCount(qint64 id) const;
    bool hasMotionProfile(qint64 id) const;

Q_SIGNALS:
    void controllerConnected(qint64 id);
    void controllerDisconnected(qint64 id);
    void inputValueChanged(qint64 id, const GameControllerElement &element);

private:
    GameControllerFramework();
    void updatePumping();
    struct Private;
    std::unique_ptr<Private> d;
};
