#include "device/session/RemoteCommand.h"

#include "device/session/JsonMemberRules.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonParseError>

namespace {

using JsonMemberRules::boolMember;
using JsonMemberRules::intMember;
using JsonMemberRules::realMember;
using JsonMemberRules::textMember;

struct Name
{
    const char *text;
    RemoteCommand::Kind kind;
};

constexpr Name kJsonTypes[] = {
    {"touch", RemoteCommand::Touch},
    {"pinch", RemoteCommand::Pinch},
    {"key", RemoteCommand::Key},
    {"text", RemoteCommand::Text},
    {"gamepad_button", RemoteCommand::GamepadButton},
    {"gamepad_axis", RemoteCommand::GamepadAxis},
    {"start_scrcpy", RemoteCommand::StartScrcpy},
    {"restart_scrcpy", RemoteCommand::RestartScrcpy},
    {"stop_scrcpy", RemoteCommand::StopScrcpy},
    {"group_settings", RemoteCommand::GroupSettings},
};

constexpr Name kActionWords[] = {
    {"set_host_on", RemoteCommand::SetHostOn},
    {"set_host_off", RemoteCommand::SetHostOff},
    {"ui_portrait", RemoteCommand::UiPortrait},
    {"ui_landscape", RemoteCommand::UiLandscape},
    {"back", RemoteCommand::Back},
    {"home", RemoteCommand::Home},
    {"task", RemoteCommand::Task},
    {"wake", RemoteCommand::Wake},
    {"sleep", RemoteCommand::Sleep},
    {"rotate", RemoteCommand::Rotate},
    {"reboot", RemoteCommand::Reboot},
    {"shutdown", RemoteCommand::Shutdown},
    {"volume_up", RemoteCommand::VolumeUp},
    {"volume_down", RemoteCommand::VolumeDown},
    {"swipe_up", RemoteCommand::SwipeUp},
    {"swipe_down", RemoteCommand::SwipeDown},
    {"swipe_left", RemoteCommand::SwipeLeft},
    {"swipe_right", RemoteCommand::SwipeRight},
    {"dim_screen", RemoteCommand::DimScreen},
    {"restore_screen_brightness", RemoteCommand::RestoreScreenBrightness},
};

template<size_t N>
RemoteCommand::Kind lookUp(const Name (&names)[N], const QString &text)
{
    for (const Name &name : names) {
        if (text == QLatin1StringView(name.text))
            return name.kind;
    }
    return RemoteCommand::Invalid;
}

// The text of an unsigned 64-bit decimal number; 0 for anything else.
quint64 pointerIdMember(const QJsonObject &object)
{
    const QJsonValue value = object.value(QLatin1StringView("pointerId"));
    if (value.isUndefined())
        return RemoteCommand::kGenericFingerId;
    const QString text = value.isString() ? value.toString() : QString();
    if (text.isEmpty())
        return 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const quint64 id = text.toULongLong(&ok, 10);
    return ok ? id : 0;
}

void readPointerEvent(const QJsonObject &object, RemoteCommand &command)
{
    command.eventType = intMember(object, QLatin1StringView("eventType"), 0);
    command.button = intMember(object, QLatin1StringView("button"), 0);
    command.buttons = intMember(object, QLatin1StringView("buttons"), 0);
    command.frameWidth = intMember(object, QLatin1StringView("frameWidth"), 0);
    command.frameHeight = intMember(object, QLatin1StringView("frameHeight"), 0);
}

void readJsonCommand(const QJsonObject &object, RemoteCommand &command)
{
    switch (command.kind) {
    case RemoteCommand::Touch:
        readPointerEvent(object, command);
        command.x = intMember(object, QLatin1StringView("x"), 0);
        command.y = intMember(object, QLatin1StringView("y"), 0);
        command.pointerId = pointerIdMember(object);
        break;
    case RemoteCommand::Pinch:
        readPointerEvent(object, command);
        command.xRatio = realMember(object, QLatin1StringView("xRatio"), 0);
        command.yRatio = realMember(object, QLatin1StringView("yRatio"), 0);
        command.centerXRatio = realMember(object, QLatin1StringView("centerXRatio"), 0);
        command.centerYRatio = realMember(object, QLatin1StringView("centerYRatio"), 0);
        break;
    case RemoteCommand::Key:
        command.eventType = intMember(object, QLatin1StringView("eventType"), 0);
        command.key = intMember(object, QLatin1StringView("key"), 0);
        command.modifiers = intMember(object, QLatin1StringView("modifiers"), 0);
        command.text = textMember(object, QLatin1StringView("text"));
        break;
    case RemoteCommand::Text:
        command.text = textMember(object, QLatin1StringView("text"));
        break;
    case RemoteCommand::GamepadButton:
        command.action = intMember(object, QLatin1StringView("action"), 0);
        command.button = intMember(object, QLatin1StringView("button"), 0);
        break;
    case RemoteCommand::GamepadAxis:
        command.axis = intMember(object, QLatin1StringView("axis"), 0);
        command.value = realMember(object, QLatin1StringView("value"), 0);
        break;
    case RemoteCommand::StartScrcpy:
    case RemoteCommand::RestartScrcpy: {
        const QJsonValue isBigView = object.value(QLatin1StringView("isBigView"));
        command.hasIsBigView = isBigView.isBool();
        command.isBigView = boolMember(object, QLatin1StringView("isBigView"), false);
        command.object = object;
        break;
    }
    case RemoteCommand::GroupSettings: {
        static const std::pair<const char *, RemoteCommand::GroupSetting> keys[] = {
            {"maxSize", RemoteCommand::MaxSize},
            {"maxFPS", RemoteCommand::MaxFps},
            {"bitRate", RemoteCommand::BitRate},
            {"keyframeInterval", RemoteCommand::KeyframeInterval},
            {"maxSizeBigView", RemoteCommand::MaxSizeBigView},
            {"maxFPSBigView", RemoteCommand::MaxFpsBigView},
            {"bitRateBigView", RemoteCommand::BitRateBigView},
        };
        for (const auto &[key, setting] : keys) {
            if (object.contains(QLatin1StringView(key)))
                command.groupSettings.append({setting, intMember(object, QLatin1StringView(key), 0)});
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

RemoteCommand RemoteCommand::parse(const QString &text)
{
    RemoteCommand command;
    if (!text.startsWith(QLatin1Char('{'))) {
        command.kind = lookUp(kActionWords, text);
        return command;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return command;
    const QJsonObject object = document.object();
    command.kind = lookUp(kJsonTypes, textMember(object, QLatin1StringView("type")));
    readJsonCommand(object, command);
    return command;
}

bool RemoteCommand::isStreamCommand() const
{
    return kind == StartScrcpy || kind == RestartScrcpy || kind == StopScrcpy;
}

bool RemoteCommand::needsController() const
{
    switch (kind) {
    case Touch:
    case Pinch:
    case Key:
    case Text:
    case GamepadButton:
    case GamepadAxis:
        return true;
    case Invalid:
    case StartScrcpy:
    case RestartScrcpy:
    case StopScrcpy:
    case GroupSettings:
    case SetHostOn:
    case SetHostOff:
    case UiPortrait:
    case UiLandscape:
        return false;
    default:
        return true;
    }
}
