#pragma once

#include "app/AppConfig.h"
#include "keymapping/KeyMappingHandler.h"
#include "keymapping/KeyMappingProfile.h"
#include "keymapping/TouchPointerPool.h"
#include "ProfileTestSupport.h"
#include "support/SlowMachine.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtTest/QTest>

#include <cmath>
#include <memory>

// Every time limit of these tests is multiplied by the suite's slow-machine
// factor, rounded up to a whole number.
inline int timeFactor()
{
    return int(std::ceil(KorvanTest::timeFactor()));
}

inline constexpr int kPress = kMappingTouchPress;
inline constexpr int kRelease = kMappingTouchRelease;
inline constexpr int kMove = kMappingTouchMove;

// Bounds on the real clock for timed touches: how early a step may be
// reported (timer rounding), and how late a busy machine may let it come.
// A late step only costs time; the upper bounds catch lost or doubled steps.
inline constexpr qint64 kSlackMs = 25;
inline constexpr qint64 kLateSlackMs = 150;

// Mapped touches come out at their ratios times the view size.
inline void switchJitterOff()
{
    AppConfig *config = AppConfig::instance();
    config->setKeymapCoordinateJitterEnabled(false);
    config->setKeymapDelayJitterEnabled(false);
}

// Key-mapping coordinate jitter of the given percent for one scope.
struct JitterOn
{
    explicit JitterOn(int percent)
    {
        AppConfig::instance()->setKeymapCoordinateJitterPercent(percent);
        AppConfig::instance()->setKeymapCoordinateJitterEnabled(true);
    }
    ~JitterOn() { switchJitterOff(); }
};

struct RecordedTouch
{
    quint64 pointerId = 0;
    int type = 0;
    double x = 0;
    double y = 0;
    qint64 ms = 0;
    TouchOrigin origin;
};

struct RecordedTrack
{
    int track = 0;
    int type = 0;
    double x = 0;
    double y = 0;
};

struct MacroRequest
{
    QString id;
    QString name;
    bool startOnly = false;
    bool atCursor = false;
    double x = 0;
    double y = 0;
};

struct ZizoRequest
{
    QString id;
    QString name;
    bool startOnly = false;
};

// The owner of a handler as a phone's control channel would be, recording
// everything the handler asks of it. Touches carry the time since the owner
// was made and the origin the pool answers inside the call.
class RecordingOwner
{
public:
    RecordingOwner()
    {
        profile = std::make_unique<KeyMappingProfile>(QStringLiteral("P"));
        addLayers(*profile, 1);
        clock.start();
        handler = std::make_unique<KeyMappingHandler>(
            [this](quint64 id, int type, double x, double y) {
                touches.append({id, type, x, y, clock.elapsed(), handler->touchPointerPool()->origin(id)});
            },
            [this] { return viewSize; },
            [this] { return profileAvailable ? profile.get() : nullptr; },
            [this](int track, int type, double x, double y) { records.append({track, type, x, y}); },
            [this](const QString &id, const QString &name, bool startOnly, bool atCursor, double x, double y) {
                macros.append({id, name, startOnly, atCursor, x, y});
            },
            [this](const QString &id, const QString &name, bool startOnly) {
                zizos.append({id, name, startOnly});
            },
            [this] { return cursor; });
    }

    KeyMappingLayer &layer(int index = 0) { return profile->layerList()[index]; }

    // Adds a keyboard mapping to a layer and returns a copy of it.
    MappingItem addKey(int key, int type, const std::function<void(MappingItemData &)> &fill = {},
                       int layerIndex = 0, int modifiers = 0)
    {
        MappingItem item = keyItem(key, type, modifiers);
        if (fill)
            fill(item.data);
        layer(layerIndex).mappings.append(item);
        return item;
    }

    // Adds a mouse mapping to a layer and returns a copy of it.
    MouseMappingItem addMouse(int button, int type, const std::function<void(MappingItemData &)> &fill = {},
                              int layerIndex = 0)
    {
        MouseMappingItem item = mouseItem(button, type);
        if (fill)
            fill(item.data);
        layer(layerIndex).mouseMappings.append(item);
        return item;
    }

    // Adds a game-controller mapping to a layer and returns a copy of it.
    GamepadMappingItem addPad(int inputType, int source, int type,
                              const std::function<void(MappingItemData &)> &fill = {}, int layerIndex = 0)
    {
        GamepadMappingItem item = padItem(inputType, source, type);
        if (fill)
            fill(item.data);
        layer(layerIndex).gamepadMappings.append(item);
        return item;
    }

    bool padPress(int button) { return handler->handleGamepadButtonMapping(0, button); }
    bool padRelease(int button) { return handler->handleGamepadButtonMapping(1, button); }
    bool padAxis(int axis, float value) { return handler->handleGamepadAxisMapping(axis, value); }

    bool mousePress(int button) { return handler->handleMouseButtonMapping(button, true); }
    bool mouseRelease(int button) { return handler->handleMouseButtonMapping(button, false); }

    // Takes every free id of the pool, as other fingers would.
    void fillPointerPool()
    {
        while (handler->acquirePointerId({TouchOriginKind::DirectPointer, QString(), -1}) != 0) {
        }
    }

    bool press(int key, bool autoRepeat = false, int modifiers = 0)
    {
        return handler->handleKeyMapping(6, key, modifiers, QString(), autoRepeat);
    }
    bool release(int key, bool autoRepeat = false, int modifiers = 0)
    {
        return handler->handleKeyMapping(7, key, modifiers, QString(), autoRepeat);
    }

    QList<RecordedTouch> touchesOfType(int type) const
    {
        QList<RecordedTouch> out;
        for (const RecordedTouch &t : touches)
            if (t.type == type)
                out.append(t);
        return out;
    }

    QSize viewSize{1000, 2000};
    QPointF cursor{0, 0};
    bool profileAvailable = true;
    std::unique_ptr<KeyMappingProfile> profile;
    QElapsedTimer clock;
    QList<RecordedTouch> touches;
    QList<RecordedTrack> records;
    QList<MacroRequest> macros;
    QList<ZizoRequest> zizos;
    std::unique_ptr<KeyMappingHandler> handler;
};

inline TouchOrigin mappingOrigin(const MappingItem &item, int layer = 0)
{
    return {TouchOriginKind::Mapping, item.id, layer};
}

// Data of the mapping types used by the tests.
inline std::function<void(MappingItemData &)> touchAt(double x, double y, int count = 1, int intervalMs = 30)
{
    return [=](MappingItemData &d) { d.setTouch({x, y, count, intervalMs}); };
}

inline std::function<void(MappingItemData &)> swipeFrom(QPointF start, QPointF end, int duration,
                                                        int releaseMode)
{
    return [=](MappingItemData &d) {
        d.setSwipe({start.x(), start.y(), end.x(), end.y(), 0.2, duration, releaseMode});
    };
}

// Stick parameters as a new stick mapping has them: nothing bound to a
// button or an axis.
inline GamepadStickParams stickDefaults()
{
    GamepadStickParams p{};
    p.centerX = 0.5;
    p.centerY = 0.5;
    p.radius = 0.12;
    p.deadzone = 0.15;
    p.sensitivity = 1.0;
    p.highSensitivity = 1.0 / 0.55;
    p.axisAssistAngleDegrees = 0;
    p.holdDelayMs = 300;
    p.clickIntervalMs = 120;
    p.cursorSpeed = 1.0;
    p.cursorToggleButton = -1;
    p.speedToggleButton = -1;
    p.cursorClickButton = -1;
    p.activationButton = -1;
    p.calibrationButton = -1;
    return p;
}

inline std::function<void(MappingItemData &)> stickParams(const std::function<void(GamepadStickParams &)> &tune)
{
    return [=](MappingItemData &d) {
        GamepadStickParams p = stickDefaults();
        if (tune)
            tune(p);
        d.setStickParams(p);
    };
}

inline std::function<void(MappingItemData &)> multiPoints(int count, int holdMs = 100)
{
    return [=](MappingItemData &d) { d.setMultiPoint({count, holdMs, 0.1, 0.1, 0.2, 0.2, 0.3, 0.3}); };
}
