#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

#include <utility>

// One command a viewer sends on its stream's "control" channel: a JSON object
// (touch, pinch, key, text, gamepad, stream and group settings) or a bare
// action word. Reading follows the strict member rules; anything else is
// Invalid.
struct RemoteCommand
{
    enum Kind {
        Invalid,
        // JSON commands.
        Touch,
        Pinch,
        Key,
        Text,
        GamepadButton,
        GamepadAxis,
        StartScrcpy,
        RestartScrcpy,
        StopScrcpy,
        GroupSettings,
        // Action words.
        SetHostOn,
        SetHostOff,
        UiPortrait,
        UiLandscape,
        Back,
        Home,
        Task,
        Wake,
        Sleep,
        Rotate,
        Reboot,
        Shutdown,
        VolumeUp,
        VolumeDown,
        SwipeUp,
        SwipeDown,
        SwipeLeft,
        SwipeRight,
        DimScreen,
        RestoreScreenBrightness,
    };
    // The group's stream settings, in the order a "group_settings" applies them.
    enum GroupSetting { MaxSize, MaxFps, BitRate, KeyframeInterval, MaxSizeBigView, MaxFpsBigView, BitRateBigView };

    // The scrcpy protocol's id of a generic finger.
    static constexpr quint64 kGenericFingerId = 0xFFFFFFFFFFFFFFFEull;

    Kind kind = Invalid;
    // "touch" and "pinch".
    int eventType = 0;
    int button = 0;
    int buttons = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    int x = 0;
    int y = 0;
    quint64 pointerId = kGenericFingerId;
    double xRatio = 0;
    double yRatio = 0;
    double centerXRatio = 0;
    double centerYRatio = 0;
    // "key" and "text".
    int key = 0;
    int modifiers = 0;
    QString text;
    // "gamepad_button" and "gamepad_axis".
    int action = 0;
    int axis = 0;
    double value = 0;
    // "start_scrcpy" and "restart_scrcpy": the whole object carries the
    // stream settings.
    bool hasIsBigView = false;
    bool isBigView = false;
    QJsonObject object;
    // "group_settings": the members present, in application order.
    QList<std::pair<GroupSetting, int>> groupSettings;

    static RemoteCommand parse(const QString &text);
    // Runs for a viewer that may only view.
    bool isStreamCommand() const;
    // Does nothing while the phone has no Controller.
    bool needsController() const;
};
