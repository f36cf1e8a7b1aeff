#pragma once

class QJsonObject;

// A viewer's stream settings as its connection request or stream command
// carries them; -1 means not given.
struct ConsumerStreamSettings
{
    int maxSize = -1;
    int maxFps = -1;
    int bitRate = -1;
    int keyframeInterval = -1;
    int maxSizeBigView = -1;
    int maxFpsBigView = -1;
    int bitRateBigView = -1;
    bool hasEnableAudio = false;
    bool enableAudio = false;
    bool hasGamepadUhidEnabled = false;
    bool gamepadUhidEnabled = false;

    // Other members of the object are ignored.
    static ConsumerStreamSettings fromJson(const QJsonObject &object);
    // At least one value is given.
    bool any() const;
};
