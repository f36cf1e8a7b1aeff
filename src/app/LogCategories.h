#pragma once

#include <QtCore/QLoggingCategory>

// The eight categories every part of Korvan logs into. Each is created on
// first use with every level from debug upward enabled.
Q_DECLARE_LOGGING_CATEGORY(logDevice)
Q_DECLARE_LOGGING_CATEGORY(logAutomation)
Q_DECLARE_LOGGING_CATEGORY(logGamepad)
Q_DECLARE_LOGGING_CATEGORY(logNet)
Q_DECLARE_LOGGING_CATEGORY(logAudio)
Q_DECLARE_LOGGING_CATEGORY(logShare)
Q_DECLARE_LOGGING_CATEGORY(logWebRtc)
Q_DECLARE_LOGGING_CATEGORY(logUi)
