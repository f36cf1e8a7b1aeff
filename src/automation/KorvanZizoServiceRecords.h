#pragma once

// Records exchanged between the Zizo engine and the services its owner gives
// it (vision, interface tree, actions, storage, language models). The engine
// treats them as values and copies what it needs into its step details.

#include "automation/NavigationIsolationTarget.h"

#include <QtCore/QJsonArray>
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

enum class VisionTemplateMatchMode { Color = 0, Gray = 1, Edge = 2, Detail = 3 };

// "gray"/"grayscale", "edge"/"edges"/"canny", "detail"/"details"/"masked";
// anything else, the empty text included, is colour.
VisionTemplateMatchMode visionMatchModeFromName(const QString &name);
QString templateMatchModeName(VisionTemplateMatchMode mode);

// One template-match request. Sizes of -1 and the null search rectangle
// mean "not known"; errorMessage is empty whenever a search ran, matched or not.
struct KorvanZizoTemplateMatchResult
{
    bool clicked = false;
    bool matched = false;
    QPoint topLeft;
    QSize matchSize;
    double score = 0.0;
    double scale = 1.0;
    QPoint matchCenter;
    QSize visionFrameSize;
    QSize templateSize;
    QRect searchRect;
    QString matchMode;
    double matchScale = 1.0;
    QString summary;
    qint64 elapsedMs = 0;
    int attempts = 0;
    bool timedOut = false;
    QString errorMessage;
};

// One detection; box edges are inclusive frame pixels.
struct KorvanZizoVisionDetectionCandidate
{
    QString modelId;
    QString className;
    int classId = -1;
    bool selected = false;
    bool detected = false;
    double score = 0.0;
    QRect box;
    // ((left + right) / 2, (top + bottom) / 2), integer halves.
    QPoint center;
    QSize frameSize;
};

struct KorvanZizoNavigationSafety
{
    enum Reason {
        None = 0,
        CurrentMapPositionUnavailable = 1,
        ForbiddenClickMappingUnavailable = 2,
        ScreenTargetProjectionFailed = 3,
        ForbiddenZone = 4,
        TargetIsolated = 5,
    };
    bool blocked = false;
    int reason = None;
    QPointF projectedMapPosition;
    bool projectedMapPositionValid = false;
};

// One detection request: the best candidate's values, the searched region
// (frame pixels) and the region asked for (screen ratios, as passed), and the
// time of each stage (0 for a stage that did not run).
struct KorvanZizoVisionDetectResult
{
    bool detected = false;
    QString modelId;
    QString className;
    int classId = -1;
    double score = 0.0;
    QRect box;
    QPoint center;
    QSize frameSize;
    QRect searchRect;
    QRectF roi;
    qint64 elapsedMs = 0;
    qint64 sessionLoadMs = 0;
    qint64 preprocessMs = 0;
    qint64 inferenceMs = 0;
    qint64 postprocessMs = 0;
    bool sessionCacheHit = false;
    int attempts = 0;
    QString errorMessage;
    QList<KorvanZizoVisionDetectionCandidate> candidates;
    QList<NavigationIsolationTarget> isolationTargets;
    KorvanZizoNavigationSafety navigationSafety;
    QJsonObject details;
};

// One recognised text segment; rect has inclusive frame-pixel edges.
struct KorvanZizoVisionOcrTextResult
{
    QString text;
    double confidence = 0.0;
    QRect rect;
    QPoint center;
};

// One text-recognition request: segments in reading order, the region read
// (frame pixels) and the region asked for (screen ratios, as passed).
struct KorvanZizoVisionOcrResult
{
    bool recognized = false;
    QList<KorvanZizoVisionOcrTextResult> results;
    QRect textRect;
    QPoint textCenter;
    QSize frameSize;
    QRect searchRect;
    QRectF roi;
    QString language;
    QString pageSegMode;
    QString resultLevel;
    qint64 elapsedMs = 0;
    QString errorMessage;
};

// One element of a phone's user-interface tree. Positions are fractions of
// the phone screen in its current orientation, clipped to it.
struct KorvanZizoUiNode
{
    QString id;
    QString text;
    QString contentDescription;
    QString resourceId;
    QString className;
    QString packageName;
    bool clickable = false;
    bool enabled = true;
    bool selected = false;
    bool focused = false;
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    double centerX = 0.0;
    double centerY = 0.0;
    double score = 0.0;
};

// One read of the tree; it succeeded when errorMessage is empty (with or
// without items). frameSize is the mirrored frame's size as the caller gave
// it, so fractions times frameSize are frame pixels; coordinateSize is the
// screen the dump's pixel bounds were in, (-1, -1) unless the read succeeded.
struct KorvanZizoUiParseResult
{
    QList<KorvanZizoUiNode> items;
    QSize frameSize;
    QSize coordinateSize{-1, -1};
    QString errorMessage;
};

// One selector condition of ui.find: a node field, an operator and a value.
struct KorvanZizoUiSelectorCondition
{
    QString field;
    QString op;
    QString value;
};

// The elements that met every condition, in document order, each with score
// 1.0. errorMessage is set only for a rejected selector.
struct KorvanZizoUiFindResult
{
    bool found = false;
    QList<KorvanZizoUiNode> items;
    QString errorMessage;
};

// One action on a phone requested by a node.
struct KorvanZizoActionRequest
{
    quint32 kind = 0;
    int routerOperation = 0;
    QString mapId;
    QJsonObject stuckRecovery;
    QJsonObject stuckDetection;
    QPointF position;
    bool visionDerived = false;
    std::optional<NavigationIsolationTarget> target;
    bool pauseSafetyCheck = false;
    QPointF from;
    QPointF to;
    qint64 pressMs = 0;
    qint64 durationMs = 0;
    bool showGestures = false;
    bool stuckMonitorEnabled = false;
    qint64 stuckMonitorTimeoutMs = 2000;
    bool showNavigationOverlay = false;
    double overlayOpacity = 0.92;
    QPointF overlayCenter{0.76, 0.24};
    double overlayWidthRatio = 0.46;
    bool overlayCollapsed = false;
    QString command;
    int keyCode = 0;
    int modifiers = 0;
    QString keyName;
    QString packageName;
    QString text;
    QString language;
    QString profileId;
    QString profileName;
    bool waitUntilFinished = false;
    QString scriptName;
    // Logged with the request; read by no action.
    QString path;
    QString method;
    QString url;
    QString bodyType;
    QString body;
    QJsonArray parts;
    QJsonArray headers;
    qint64 timeoutMs = 0;
    QString phase;
    QJsonObject node;
};

// Outcome of an action, artifact, storage or language-model service. A skipped
// action was blocked by a safety rule; its error is empty. point is the frame
// pixel touched, in frameSize.
struct KorvanZizoActionResult
{
    bool success = false;
    bool skipped = false;
    QString error;
    QPoint point;
    QSize frameSize{-1, -1};
    QJsonObject output;
    qint64 elapsedMs = 0;
};

struct KorvanZizoStorageRequest
{
    enum Operation { None = 0, Get = 1, Set = 2 };
    int operation = None;
    QString scope;
    QString key;
    QJsonValue value = QJsonValue::Null;
    QJsonObject node;
};

struct KorvanZizoLlmAnalyzeRequest
{
    QString mode;
    QString instruction;
    QString text;
    QJsonObject image;
    QJsonArray outputFields;
    QJsonObject node;
};

} // namespace KorvanZizo
