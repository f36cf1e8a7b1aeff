#pragma once

#include "automation/runner/NavigationMapNavigatorInterface.h"

#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <QtCore/QStringList>

#include <memory>

// A navigator whose answers the test sets, recording each call it gets.
class ScriptedNavigator final : public NavigationMapNavigatorInterface
{
public:
    bool isolated = false;
    NavigationSafetyResult safety;
    bool armAnswer = false;
    int verdict = 0;
    QList<int> notIsolated;
    bool hasNotIsolated = false;
    QString coordinateType = QStringLiteral("screen");
    // What every route operation answers.
    NavigationStatusSnapshot snapshot;
    QString continuedMapId;
    QJsonObject continuedRecovery;
    // What the executor handed over; the test calls it as the navigator's
    // worker would.
    NavigationRecoveryActionCallback recoveryAction;

    QStringList calls() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    QList<qint64> dispatchedStamps() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_stamps;
    }
    bool lastObservationStampValid = false;
    QList<NavigationIsolationTarget> lastTargets;
    // When set, every call is also appended here; it outlives the navigator.
    std::shared_ptr<QStringList> callLog;
    bool configuredEnabled = false;
    int configuredAttempts = -1;
    qint64 configuredExpiryMs = -1;

    void setRecoveryActionCallback(NavigationRecoveryActionCallback callback) override
    {
        recoveryAction = std::move(callback);
    }
    NavigationStatusSnapshot continueRoute(const QString &mapId, bool, const QPointF &, bool,
                                           const QJsonObject &stuckRecovery, const QJsonObject &, double,
                                           double) override
    {
        record(QStringLiteral("continue"));
        continuedMapId = mapId;
        continuedRecovery = stuckRecovery;
        return snapshot;
    }
    NavigationStatusSnapshot pause() override { record(QStringLiteral("pause")); return snapshot; }
    NavigationStatusSnapshot status() override { record(QStringLiteral("status")); return snapshot; }
    NavigationStatusSnapshot stop() override { record(QStringLiteral("stop")); return snapshot; }
    NavigationSafetyResult checkNavigationSafety(const QPointF &) override
    {
        record(QStringLiteral("safety"));
        return safety;
    }
    bool armTapStuckMonitor() override
    {
        record(QStringLiteral("arm"));
        return armAnswer;
    }
    void disarmTapStuckMonitor() override { record(QStringLiteral("disarm")); }
    int awaitTapStuckMonitor(qint64) override
    {
        record(QStringLiteral("await"));
        return verdict;
    }
    void configureTargetIsolation(bool enabled, int attempts, qint64 expiryMs) override
    {
        record(QStringLiteral("configure"));
        configuredEnabled = enabled;
        configuredAttempts = attempts;
        configuredExpiryMs = expiryMs;
    }
    void resetTargetIsolation() override { record(QStringLiteral("reset")); }
    bool isTargetIsolated(const NavigationIsolationTarget &) override
    {
        record(QStringLiteral("isolated?"));
        return isolated;
    }
    void recordTargetIsolationTapDispatched(const std::optional<NavigationIsolationTarget> &, qint64 stamp) override
    {
        record(QStringLiteral("dispatched"));
        const QMutexLocker lock(&m_mutex);
        m_stamps << stamp;
    }
    void recordTargetIsolationTapFailed(const std::optional<NavigationIsolationTarget> &) override
    {
        record(QStringLiteral("tap-failed"));
    }
    NavigationTargetIsolationObservation observeTargetIsolation(QList<NavigationIsolationTarget> &targets,
                                                                const QString &, bool, const QStringList &,
                                                                bool stampValid, qint64, bool) override
    {
        record(QStringLiteral("observe"));
        lastObservationStampValid = stampValid;
        NavigationTargetIsolationObservation observation;
        for (int i = 0; i < targets.size(); ++i) {
            targets[i].coordinateType = coordinateType;
            if (!hasNotIsolated || notIsolated.contains(i))
                observation.notIsolatedIndexes << i;
        }
        observation.excludedCount = int(targets.size() - observation.notIsolatedIndexes.size());
        observation.coordinateType = coordinateType;
        lastTargets = targets;
        return observation;
    }

private:
    void record(const QString &call)
    {
        const QMutexLocker lock(&m_mutex);
        m_calls << call;
        if (callLog)
            *callLog << call;
    }
    mutable QMutex m_mutex;
    QStringList m_calls;
    QList<qint64> m_stamps;
};
