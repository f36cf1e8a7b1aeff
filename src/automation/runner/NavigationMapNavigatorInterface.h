#pragma once

#include "automation/NavigationIsolationTarget.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

// What a route operation answers: the navigation's state after it.
struct NavigationStatusSnapshot
{
    bool ok = false;
    QString mapId;
    QString state = QStringLiteral("idle");
    QString reason;
    QString error;
    double progress = 0.0;
    QPointF position;
    bool positionValid = false;
    double confidence = 0.0;
};

// Reasons 1 current-map-position-unavailable, 2 forbidden-click-mapping-
// unavailable, 3 screen-target-projection-failed, 4 forbidden-zone.
struct NavigationSafetyResult
{
    bool allowed = true;
    bool hasForbiddenZones = false;
    QPointF projectedMapPosition;
    bool projectedMapPositionValid = false;
    int reason = 0;
};

// One observation of detection targets: which stay tappable and why.
struct NavigationTargetIsolationObservation
{
    QList<int> notIsolatedIndexes;
    QJsonArray events;
    int excludedCount = 0;
    int evictedCount = 0;
    QString coordinateType = QStringLiteral("screen");
    QString coordinateReason;
    bool absenceEvidenceAllowed = false;

    QJsonObject toJson() const;
};

// A recovery action's time budget and the check that ends it early.
struct NavigationRecoveryActionContext
{
    qint64 budgetMs = 0;
    std::function<bool()> cancelled;
};

// Carries out a stuck recovery's action on the phone: true when it was done
// completely, else false with the reason in *error (which may be null).
using NavigationRecoveryActionCallback =
    std::function<bool(const QJsonObject &action, const NavigationRecoveryActionContext &context, QString *error)>;

// Tap stuck monitor verdicts.
enum class NavigationTapStuckVerdict { Inconclusive = 0, Moved = 1, Stuck = 2 };

// The navigation runtime as the action executor drives it: route operations,
// the safety check of a screen point, the tap stuck monitor and target
// isolation. Every operation guards the navigator's state with its own lock.
class NavigationMapNavigatorInterface
{
public:
    virtual ~NavigationMapNavigatorInterface() = default;

    // The action executor hands its recovery action over once, when it takes
    // the navigator; the navigator calls it from its worker thread with its
    // own lock released.
    virtual void setRecoveryActionCallback(NavigationRecoveryActionCallback callback) = 0;

    virtual NavigationStatusSnapshot continueRoute(const QString &mapId, bool showOverlay, const QPointF &overlayCenter,
                                                   bool overlayCollapsed, const QJsonObject &stuckRecovery,
                                                   const QJsonObject &stuckDetection, double overlayOpacity,
                                                   double overlayWidthRatio) = 0;
    virtual NavigationStatusSnapshot pause() = 0;
    virtual NavigationStatusSnapshot status() = 0;
    virtual NavigationStatusSnapshot stop() = 0;

    virtual NavigationSafetyResult checkNavigationSafety(const QPointF &screenRatio) = 0;

    virtual bool armTapStuckMonitor() = 0;
    virtual void disarmTapStuckMonitor() = 0;
    // 0 inconclusive, 1 moved, 2 stuck.
    virtual int awaitTapStuckMonitor(qint64 timeoutMs) = 0;

    virtual void configureTargetIsolation(bool enabled, int attempts, qint64 expiryMs) = 0;
    virtual void resetTargetIsolation() = 0;
    virtual bool isTargetIsolated(const NavigationIsolationTarget &target) = 0;
    virtual void recordTargetIsolationTapDispatched(const std::optional<NavigationIsolationTarget> &target,
                                                    qint64 frameStamp) = 0;
    virtual void recordTargetIsolationTapFailed(const std::optional<NavigationIsolationTarget> &target) = 0;
    virtual NavigationTargetIsolationObservation observeTargetIsolation(QList<NavigationIsolationTarget> &targets,
                                                                        const QString &modelId, bool allClasses,
                                                                        const QStringList &classNames,
                                                                        bool absenceEvidence, qint64 frameStamp,
                                                                        bool fullFrameRegion) = 0;
};
