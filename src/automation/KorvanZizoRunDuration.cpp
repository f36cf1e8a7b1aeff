#include "automation/KorvanZizoRunDuration.h"

namespace KorvanZizo {

QJsonObject KorvanZizoRunDuration::defaultExecutionSettings()
{
    return QJsonObject{{QStringLiteral("maxDurationHours"), 0}};
}

} // namespace KorvanZizo
