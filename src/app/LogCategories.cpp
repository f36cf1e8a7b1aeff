#include "app/LogCategories.h"

Q_LOGGING_CATEGORY(logDevice, "korvan.device")
Q_LOGGING_CATEGORY(logAutomation, "korvan.automation")
Q_LOGGING_CATEGORY(logGamepad, "korvan.gamepad")
Q_LOGGING_CATEGORY(logNet, "korvan.net")
Q_LOGGING_CATEGORY(logAudio, "korvan.audio")
Q_LOGGING_CATEGORY(logShare, "korvan.share")
Q_LOGGING_CATEGORY(logWebRtc, "korvan.webrtc")
Q_LOGGING_CATEGORY(logUi, "korvan.ui")
