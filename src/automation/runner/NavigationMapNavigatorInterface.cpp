#include "automation/runner/NavigationMapNavigatorInterface.h"

QJsonObject NavigationTargetIsolationObservation::toJson() const
{
    return QJsonObject{
        {QStringLiteral("events"), events},
        {QStringLiteral("excludedCount"), excludedCount},
        {QStringLiteral("evictedCount"), evictedCount},
        {QStringLiteral("coordinateType"), coordinateType},
        {QStringLiteral("coordinateReason"), coordinateReason},
        {QStringLiteral("absenceEvidenceAllowed"), absenceEvidenceAllowed},
    };
}
