#pragma once

#include <QtCore/QJsonObject>

namespace KorvanZizo {

// Run-duration limit of a profile: "settings"."execution"."maxDurationHours",
// 0 to 1000000 hours, 0 meaning no limit.
class KorvanZizoRunDuration
{
public:
    KorvanZizoRunDuration() = delete;

    static constexpr double kMaxDurationHours = 1000000.0;
    static constexpr qint64 kMillisecondsPerHour = 3600000;

    static QJsonObject defaultExecutionSettings();
};

} // namespace KorvanZizo
