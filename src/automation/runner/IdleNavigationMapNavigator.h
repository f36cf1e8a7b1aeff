#pragma once

#include "automation/runner/NavigationMapNavigatorInterface.h"

#include <QtCore/QMutex>

// The navigator of a phone while no navigation maps exist: it allows every
// point, isolates nothing, never arms the stuck monitor and stays idle.
// Isolation settings are kept so that a run reads back what it configured.
class IdleNavigationMapNavigator final : public NavigationMapNavigatorInterface
{
public:
    // Never called: without a route nothing gets stuck.
    void setRecoveryActionCallback(NavigationRecoveryActionCallback) override {}
    NavigationStatusSnapshot continueRoute(const QString &mapId, bool showOverlay, const QPointF &overlayCenter,
                                           bool overlayCollapsed, const QJsonObject &stuckRecovery,
                                           const QJsonObject &stuckDetection, double overlayOpacity,
                                           double overlayWidthRatio) override;
    NavigationStatusSnapshot pause() override;
    NavigationStatusSnapshot status() override;
    NavigationStatusSnapshot stop() override;

    NavigationSafetyResult checkNavigationSafety(const QPointF &screenRatio) override;

    bool armTapStuckMonitor() override;
    void disarmTapStuckMonitor() override;
    int awaitTapStuckMonitor(qint64 timeoutMs) override;

    void configureTargetIsolation(bool enabled, int attempts, qint64 expiryMs) override;
    void resetTargetIsolation() override;
    bool isTargetIsolated(const NavigationIsolationTarget &target) override;
    void recordTargetIsolationTapDispatched(const std::optional<NavigationIsolationTarget> &target,
                                            qint64 frameStamp) override;
    void recordTargetIsolationTapFailed(const std::optional<NavigationIsolationTarget> &target) override;
    NavigationTargetIsolationObservation observeTargetIsolation(QList<NavigationIsolationTarget> &targets,
                                                                const QString &modelId, bool allClasses,
                                                                const QStringList &classNames, bool absenceEvidence,
                                                                qint64 frameStamp, bool fullFrameRegion) override;

    bool isolationEnabled() const;
    int isolationAttempts() const;
    qint64 isolationExpiryMs() const;

private:
    mutable QMutex m_mutex;
    bool m_enabled = false;
    int m_attempts = 3;
    qint64 m_expiryMs = 60000;
};
