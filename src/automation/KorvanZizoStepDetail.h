#pragma once

#include "automation/KorvanZizoServiceRecords.h"

#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QPoint>
#include <QtCore/QPointF>
#include <QtCore/QRect>
#include <QtCore/QRectF>
#include <QtCore/QSize>
#include <QtCore/QString>

#include <optional>

namespace KorvanZizo {

enum KorvanZizoStepOutcome { OutcomeNone = 0, OutcomeSuccess = 1, OutcomeNoResult = 2, OutcomeFailure = 3 };

enum KorvanZizoStepStatus {
    StatusSuccess = 1,
    StatusNoResult = 2,
    StatusFailure = 3,
    StatusCandidate = 4,
    StatusStopped = 5,
    StatusSkipped = 6,
};

struct KorvanZizoStepCandidate
{
    QString assetId;
    QString assetName;
    QString templatePath;
    bool selected = false;
    bool matched = false;
    double matchScore = 0.0;
    QPoint matchTopLeft;
    QPoint click;
    QSize frameSize;
    QSize templateSize;
    QRect searchRect;
    QString matchMode;
    double matchScale = 1.0;
    QString errorMessage;
};

// The record every executed node leaves. Pixel fields refer to frameSize;
// position, from, to and roi are ratios of the frame.
struct KorvanZizoStepDetail
{
    QString zizoId;
    QString zizoName;
    int callDepth = 0;
    QString nodeId;
    QString nodeName;
    QString nodeType;
    int outcome = OutcomeNone;
    bool success = false;
    bool detected = false;
    bool clicked = false;
    bool timedOut = false;
    QString errorMessage;
    qint64 startedAtMs = 0;
    qint64 finishedAtMs = 0;
    QString assetId;
    QString assetName;
    QString templatePath;
    double matchScore = 0.0;
    QPoint matchTopLeft;
    QPoint click;
    QSize frameSize;
    QSize templateSize;
    QRect searchRect;
    QString matchMode;
    double matchScale = 1.0;
    QPointF position;
    QPointF from;
    QPointF to;
    QRectF roi;
    QString actionSummary;
    QJsonObject actionData;
    QJsonObject inputData;
    QJsonObject runtimeParams;
    QString runtimeLogLevel;
    QString ocrLanguage;
    QString ocrResultLevel;
    QList<KorvanZizoVisionOcrTextResult> ocrResults;
    QString variableName;
    QJsonValue variableValue = QJsonValue::Null;
    QJsonValue previousValue = QJsonValue::Null;
    QJsonValue delta = QJsonValue::Null;
    qint64 durationMs = 0;
    qint64 elapsedMs = 0;
    int attempts = 0;
    QList<KorvanZizoStepCandidate> candidates;
    QList<KorvanZizoVisionDetectionCandidate> detections;
    QList<NavigationIsolationTarget> isolationTargets;
    KorvanZizoNavigationSafety navigationSafety;
    QJsonObject metadata;
};

// What a finished node leaves for later nodes of the same flow call.
struct KorvanZizoNodeOutput
{
    QString nodeId;
    int status = 0;
    QJsonObject data;
    QString message;
    QList<NavigationIsolationTarget> isolationTargets;
};

using KorvanZizoNodeOutputTable = QHash<QString, KorvanZizoNodeOutput>;

// Name tables: 1..n to a fixed text, anything else to "invalid".
QString actionKindName(int kind);
QString stepStatusName(int status);
QString observationKindName(int kind);
QString utilityKindName(int kind);
QString controlKindName(int kind);
QString stepOutcomeName(int outcome);

QJsonObject ratioPointObject(const QPointF &point);
QJsonObject ratioRectObject(const QRectF &rect);
QJsonObject navigationSafetyObject(const KorvanZizoNavigationSafety &safety);

// The output data object that later nodes read.
QJsonObject stepDetailOutput(const KorvanZizoStepDetail &step);
KorvanZizoNodeOutput makeNodeOutput(const KorvanZizoStepDetail &step, int status, const QString &message);
void copyNodeOutputs(KorvanZizoNodeOutputTable &target, const KorvanZizoNodeOutputTable &source);
void applyActionResult(KorvanZizoStepDetail &step, const KorvanZizoActionResult &result);

// The "automation node finish" diagnostic text, or an empty text in the quiet
// case (a quick failed zizo.return that only reports its status). A given
// summary stands in for the step's (typed text is logged as its length).
QString nodeFinishText(const KorvanZizoStepDetail &step, bool terminalEnd,
                       const std::optional<QString> &summary = std::nullopt);
// Writes nodeFinishText to the automation category while diagnostics are on.
void logNodeFinish(const KorvanZizoStepDetail &step, bool terminalEnd,
                   const std::optional<QString> &summary = std::nullopt);

} // namespace KorvanZizo

// Plain aggregates of Qt value types: safe to move in memory, which keeps the
// bounded step-detail list cheap to trim.
Q_DECLARE_TYPEINFO(KorvanZizo::KorvanZizoStepCandidate, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(KorvanZizo::KorvanZizoStepDetail, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(KorvanZizo::KorvanZizoNodeOutput, Q_RELOCATABLE_TYPE);
