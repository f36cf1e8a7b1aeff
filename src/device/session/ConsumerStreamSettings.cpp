#include "device/session/ConsumerStreamSettings.h"

#include "device/session/JsonMemberRules.h"

ConsumerStreamSettings ConsumerStreamSettings::fromJson(const QJsonObject &object)
{
    using namespace JsonMemberRules;
    ConsumerStreamSettings settings;
    settings.maxSize = intMember(object, QLatin1StringView("maxSize"), -1);
    settings.maxFps = intMember(object, QLatin1StringView("maxFPS"), -1);
    settings.bitRate = intMember(object, QLatin1StringView("bitRate"), -1);
    settings.keyframeInterval = intMember(object, QLatin1StringView("keyframeInterval"), -1);
    settings.maxSizeBigView = intMember(object, QLatin1StringView("maxSizeBigView"), -1);
    settings.maxFpsBigView = intMember(object, QLatin1StringView("maxFPSBigView"), -1);
    settings.bitRateBigView = intMember(object, QLatin1StringView("bitRateBigView"), -1);
    settings.hasEnableAudio = object.contains(QLatin1StringView("enableAudio"));
    settings.enableAudio = boolMember(object, QLatin1StringView("enableAudio"), false);
    settings.hasGamepadUhidEnabled = object.contains(QLatin1StringView("gamepadUhidEnabled"));
    settings.gamepadUhidEnabled = boolMember(object, QLatin1StringView("gamepadUhidEnabled"), false);
    return settings;
}

bool ConsumerStreamSettings::any() const
{
    for (int value : {maxSize, maxFps, bitRate, keyframeInterval, maxSizeBigView, maxFpsBigView, bitRateBigView}) {
        if (value >= 0)
            return true;
    }
    return hasEnableAudio || hasGamepadUhidEnabled;
}
