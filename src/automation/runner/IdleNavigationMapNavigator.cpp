#include "automation/runner/IdleNavigationMapNavigator.h"

#include <QtCore/QMutexLocker>

NavigationStatusSnapshot IdleNavigationMapNavigator::continueRoute(const QString &mapId, bool, const QPointF &, bool,
                                                                   const QJsonObject &, const QJsonObject &, double,
                                                                   double)
{
    NavigationStatusSnapshot snapshot;
    snapshot.mapId = mapId;
    snapshot.error = QStringLiteral("Navigation maps are not available yet");
    return snapshot;
}

NavigationStatusSnapshot IdleNavigationMapNavigator::pause()
{
    NavigationStatusSnapshot snapshot;
    snapshot.error = QStringLiteral("Navigation is not moving");
    return snapshot;
}

NavigationStatusSnapshot IdleNavigationMapNavigator::status()
{
    NavigationStatusSnapshot snapshot;
    snapshot.ok = true;
    return snapshot;
}

NavigationStatusSnapshot IdleNavigationMapNavigator::stop()
{
    return status();
}

NavigationSafetyResult IdleNavigationMapNavigator::checkNavigationSafety(const QPointF &)
{
    return NavigationSafetyResult{};
}

bool IdleNavigationMapNavigator::armTapStuckMonitor()
{
    return false;
}

void IdleNavigationMapNavigator::disarmTapStuckMonitor() {}

int IdleNavigationMapNavigator::awaitTapStuckMonitor(qint64)
{
    return int(NavigationTapStuckVerdict::Inconclusive);
}

void IdleNavigationMapNavigator::configureTargetIsolation(bool enabled, int attempts, qint64 expiryMs)
{
    const QMutexLocker lock(&m_mutex);
    m_enabled = enabled;
    m_attempts = attempts;
    m_expiryMs = expiryMs;
}

void IdleNavigationMapNavigator::resetTargetIsolation() {}

bool IdleNavigationMapNavigator::isTargetIsolated(const NavigationIsolationTarget &)
{
    return false;
}

void IdleNavigationMapNavigator::recordTargetIsolationTapDispatched(const std::optional<NavigationIsolationTarget> &,
                                                                    qint64)
{
}

void IdleNavigationMapNavigator::recordTargetIsolationTapFailed(const std::optional<NavigationIsolationTarget> &) {}

NavigationTargetIsolationObservation IdleNavigationMapNavigator::observeTargetIsolation(
    QList<NavigationIsolationTarget> &targets, const QString &, bool, const QStringList &, bool, qint64, bool)
{
    // Without a map every target keeps its screen coordinates.
    NavigationTargetIsolationObservation observation;
    for (int i = 0; i < targets.size(); ++i) {
        NavigationIsolationTarget &target = targets[i];
        target.coordinateType = QStringLiteral("screen");
        target.mapId.clear();
        target.position = target.screenPoint;
        target.positionScale = QPointF(1.0, 1.0);
        observation.notIsolatedIndexes << i;
    }
    return observation;
}

bool IdleNavigationMapNavigator::isolationEnabled() const
{
    const QMutexLocker lock(&m_mutex);
    return m_enabled;
}

int IdleNavigationMapNavigator::isolationAttempts() const
{
    const QMutexLocker lock(&m_mutex);
    return m_attempts;
}

qint64 IdleNavigationMapNavigator::isolationExpiryMs() const
{
    const QMutexLocker lock(&m_mutex);
    return m_expiryMs;
}
