#include "automation/KorvanZizoVisionNodes.h"

#include "automation/KorvanZizoNodeSupport.h"
#include "automation/KorvanZizoRunner.h"
#include "automation/KorvanZizoValueText.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"

#include <QtCore/QJsonArray>
#include <QtCore/QSet>

#include <cmath>

namespace KorvanZizo {

namespace {

const QString kOcrNothingRecognized = QStringLiteral("vision.ocr did not recognize text");

QString threeDecimals(double value)
{
    return QString::number(value, 'f', 3);
}

QString orDash(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("-") : text;
}

KorvanZizoStepDetail freshStep(const QString &nodeId, const QString &nodeName, const QString &nodeType)
{
    KorvanZizoStepDetail step;
    step.nodeId = nodeId;
    step.nodeName = nodeName;
    step.nodeType = nodeType;
    return step;
}

// What a template result gives the step and each of its candidates alike.
template<typename Record>
void copyMatchResult(Record &record, const QString &assetId, const QString &assetName, const QString &templatePath,
                     const KorvanZizoTemplateMatchResult &result)
{
    record.assetId = assetId;
    record.assetName = assetName;
    record.templatePath = templatePath;
    record.matchScore = result.score;
    record.matchTopLeft = result.topLeft;
    record.templateSize = result.templateSize;
    record.click = result.matchCenter;
    record.frameSize = result.visionFrameSize;
    record.searchRect = result.searchRect;
    record.matchMode = result.matchMode;
    record.matchScale = result.matchScale;
    record.errorMessage = result.errorMessage;
}

KorvanZizoStepCandidate matchCandidate(const QString &assetId, const QString &assetName, const QString &templatePath,
                                       const KorvanZizoTemplateMatchResult &result)
{
    KorvanZizoStepCandidate candidate;
    copyMatchResult(candidate, assetId, assetName, templatePath, result);
    candidate.matched = result.matched;
    return candidate;
}

// A whole-number member of an artifact's metadata; anything else reads as 0.
int wholeMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble() || !isWholeNumber(value.toDouble()))
        return 0;
    return int(std::floor(value.toDouble()));
}

void runVisionMatch(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node)
{
    const KorvanZizoRunner::TemplateMatchExecutor &executor = call.runner.templateMatchExecutor();
    if (!executor) {
        failNode(node, QStringLiteral("vision.match executor is not configured"));
        return;
    }
    const QStringList assetIds = readTextListParam(node.params, QStringLiteral("assetIds"));
    if (assetIds.isEmpty()) {
        failNode(node, QStringLiteral("vision.match assetIds must contain at least one image asset"));
        return;
    }
    const KorvanZizoRunner::AssetPathResolver &resolver = call.runner.assetPathResolver();
    QStringList paths;
    for (const QString &assetId : assetIds) {
        QString path = call.templatePaths.value(assetId);
        if (path.trimmed().isEmpty() && resolver)
            path = resolver(assetId, QStringLiteral("image"));
        if (path.trimmed().isEmpty()) {
            failNode(node, QStringLiteral("Image asset is missing: %1").arg(assetId));
            return;
        }
        paths.append(path);
    }
    const double minScore = readNumberParam(node.params, QStringLiteral("minScore"), call.settings.defaultMinScore);
    QRectF roi;
    if (node.params.contains(QStringLiteral("roi"))) {
        roi = readRoiParam(node.params);
        if (!isValidRatioRect(roi)) {
            failNode(node, QStringLiteral("vision.match roi must be ratio x/y/width/height in 0..1"));
            return;
        }
    }
    const VisionTemplateMatchMode mode =
        visionMatchModeFromName(readTrimmedParamText(node.params, QStringLiteral("matchMode")));

    QList<KorvanZizoStepCandidate> candidates;
    KorvanZizoTemplateMatchResult best;
    qsizetype bestIndex = -1;
    for (qsizetype i = 0; i < assetIds.size(); ++i) {
        const QString &assetId = assetIds.at(i);
        const QString assetName = call.assetNames.value(assetId, assetId);
        const KorvanZizoTemplateMatchResult result = executor(paths.at(i), minScore, roi, mode);
        candidates.append(matchCandidate(assetId, assetName, paths.at(i), result));
        KV_DEBUG(logAutomation) << "automation vision.match candidate" << "nodeId" << node.nodeId << "nodeName"
                                << node.nodeName << "assetId" << assetId << "assetName" << assetName
                                << "templatePath" << paths.at(i) << "score" << result.score << "matched"
                                << boolText(result.matched) << "topLeft" << result.topLeft << "matchSize"
                                << result.matchSize;
        // On equal scores the template listed first stays best.
        if (bestIndex < 0 || result.score > best.score) {
            best = result;
            bestIndex = i;
        }
    }
    candidates[bestIndex].selected = true;
    const QString &bestId = assetIds.at(bestIndex);
    node.step = matchStepDetail(node.nodeId, node.nodeName, bestId, call.assetNames.value(bestId, bestId),
                                paths.at(bestIndex), best);
    node.step.roi = roi;
    node.step.candidates = candidates;

    if (best.matched) {
        node.outcome = OutcomeSuccess;
    } else if (best.timedOut) {
        failNode(node, best.errorMessage.isEmpty() ? QStringLiteral("vision.match timed out") : best.errorMessage);
    } else if (!best.errorMessage.isEmpty()) {
        failNode(node, best.errorMessage);
    } else {
        node.outcome = OutcomeNoResult;
    }
}

void runVisionDetect(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node)
{
    const QString modelId = readTrimmedParamText(node.params, QStringLiteral("modelId"));
    const QStringList classNames = readTextListParam(node.params, QStringLiteral("classNames"));
    const QJsonValue allClassesValue = node.params.value(QStringLiteral("allClasses"));
    const bool allClasses = node.params.contains(QStringLiteral("allClasses"))
        ? (allClassesValue.isBool() ? allClassesValue.toBool() : true)
        : classNames.isEmpty();
    const double minScore = readNumberParam(node.params, QStringLiteral("minScore"), call.settings.defaultMinScore);
    const bool hasRoi = node.params.contains(QStringLiteral("roi"));
    const QRectF roi = hasRoi ? readRoiParam(node.params) : QRectF();

    node.step.actionSummary = QStringLiteral("modelId=%1 allClasses=%2 classes=%3 minScore=%4")
                                  .arg(orDash(modelId), boolText(allClasses),
                                       orDash(classNames.join(QLatin1Char(','))), threeDecimals(minScore));
    if (modelId.isEmpty()) {
        failNode(node, QStringLiteral("vision.detect model is not selected"));
        return;
    }
    if (hasRoi && !isValidRatioRect(roi)) {
        failNode(node, QStringLiteral("vision.detect roi must be ratio x/y/width/height in 0..1"));
        return;
    }
    const KorvanZizoRunner::VisionDetectExecutor &executor = call.runner.visionDetectExecutor();
    if (!executor) {
        failNode(node, QStringLiteral("vision.detect executor is not configured"));
        return;
    }
    KorvanZizoVisionDetectResult result = executor(modelId, allClasses, classNames, minScore, roi);
    if (result.modelId.isEmpty())
        result.modelId = modelId;
    result.roi = roi;
    node.step = detectStepDetail(node.nodeId, node.nodeName, result);

    if (result.detected)
        node.outcome = OutcomeSuccess;
    else if (!result.errorMessage.isEmpty())
        failNode(node, result.errorMessage);
    else
        node.outcome = OutcomeNoResult;
}

void runVisionOcr(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node)
{
    const bool hasRoi = node.params.contains(QStringLiteral("roi"));
    const QRectF roi = hasRoi ? readRoiParam(node.params) : QRectF();
    const auto textOr = [&node](const QString &key, const QString &fallback) {
        const QString text = readTrimmedParamText(node.params, key);
        return text.isEmpty() ? fallback : text;
    };
    const QString language = textOr(QStringLiteral("language"), QStringLiteral("eng"));
    const QString pageSegMode = textOr(QStringLiteral("pageSegMode"), QStringLiteral("auto"));
    const QString resultLevel = textOr(QStringLiteral("resultLevel"), QStringLiteral("textLine"));

    node.step.actionSummary =
        QStringLiteral("language=%1 pageSegMode=%2 resultLevel=%3").arg(language, pageSegMode, resultLevel);
    if (!hasRoi) {
        failNode(node, QStringLiteral("vision.ocr roi is required"));
        return;
    }
    if (!isValidRatioRect(roi)) {
        failNode(node, QStringLiteral("vision.ocr roi must be ratio x/y/width/height in 0..1"));
        return;
    }
    const KorvanZizoRunner::VisionOcrExecutor &executor = call.runner.visionOcrExecutor();
    if (!executor) {
        failNode(node, QStringLiteral("vision.ocr executor is not configured"));
        return;
    }
    KorvanZizoVisionOcrResult result = executor(roi, language, pageSegMode, resultLevel);
    if (result.language.isEmpty())
        result.language = language;
    if (result.pageSegMode.isEmpty())
        result.pageSegMode = pageSegMode;
    if (result.resultLevel.isEmpty())
        result.resultLevel = resultLevel;
    node.step = ocrStepDetail(node.nodeId, node.nodeName, result);

    if (!result.results.isEmpty()) {
        node.outcome = OutcomeSuccess;
    } else if (result.errorMessage.isEmpty() || result.errorMessage == kOcrNothingRecognized) {
        node.step.errorMessage.clear();
        node.outcome = OutcomeNoResult;
    } else {
        failNode(node, result.errorMessage);
    }
}

void runVisionCapture(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node)
{
    QString format = readTrimmedParamText(node.params, QStringLiteral("format"));
    if (format.isEmpty())
        format = QStringLiteral("png");
    node.step.actionSummary = QStringLiteral("format=%1").arg(format);
    const KorvanZizoRunner::ArtifactCallback &callback = call.runner.artifactCallback();
    if (!callback) {
        failNode(node, QStringLiteral("artifact callback is not configured"));
        return;
    }
    const KorvanZizoActionResult result = callback(node.node);
    applyActionResult(node.step, result);

    QStringList parts{node.step.actionSummary.trimmed()};
    const QJsonObject artifact = node.step.actionData.value(QStringLiteral("artifact")).toObject();
    if (!artifact.isEmpty()) {
        const QString fileName = artifact.value(QStringLiteral("fileName")).toString().trimmed();
        if (!fileName.isEmpty())
            parts.append(QStringLiteral("file=%1").arg(fileName));
        const QJsonObject metadata = artifact.value(QStringLiteral("metadata")).toObject();
        const int width = wholeMember(metadata, QStringLiteral("width"));
        const int height = wholeMember(metadata, QStringLiteral("height"));
        if (width > 0 && height > 0)
            parts.append(QStringLiteral("capture=%1x%2").arg(width).arg(height));
        const int frameWidth = wholeMember(metadata, QStringLiteral("frameWidth"));
        const int frameHeight = wholeMember(metadata, QStringLiteral("frameHeight"));
        if (frameWidth > 0 && frameHeight > 0)
            parts.append(QStringLiteral("frame=%1x%2").arg(frameWidth).arg(frameHeight));
        const QJsonObject roi = metadata.value(QStringLiteral("roi")).toObject();
        if (!roi.isEmpty()) {
            const auto member = [&roi](const char *key) {
                return threeDecimals(roi.value(QLatin1String(key)).toDouble());
            };
            parts.append(QStringLiteral("roi=%1,%2,%3,%4")
                             .arg(member("x"), member("y"), member("width"), member("height")));
        }
    }
    node.step.actionSummary = parts.join(QLatin1Char(' '));

    if (result.success)
        node.outcome = OutcomeSuccess;
    else
        failNode(node, result.error.isEmpty() ? QStringLiteral("vision.capture failed") : result.error);
}

} // namespace

void addVisionNodes(KorvanZizoNodeHandlers &table)
{
    table.insert(QStringLiteral("vision.match"), runVisionMatch);
    table.insert(QStringLiteral("vision.detect"), runVisionDetect);
    table.insert(QStringLiteral("vision.ocr"), runVisionOcr);
    table.insert(QStringLiteral("vision.capture"), runVisionCapture);
}

QString readTrimmedParamText(const QJsonObject &params, const QString &key)
{
    return params.value(key).toString().trimmed();
}

double readNumberParam(const QJsonObject &params, const QString &key, double fallback)
{
    const QJsonValue value = params.value(key);
    return value.isDouble() ? value.toDouble() : fallback;
}

QStringList readTextListParam(const QJsonObject &params, const QString &key)
{
    QStringList texts;
    QSet<QString> seen;
    const QJsonArray array = params.value(key).toArray();
    for (const QJsonValue &element : array) {
        const QString text = element.toString().trimmed();
        if (text.isEmpty() || seen.contains(text))
            continue;
        seen.insert(text);
        texts.append(text);
    }
    return texts;
}

QRectF readRoiParam(const QJsonObject &params)
{
    return readRatioRect(params.value(QStringLiteral("roi")).toObject());
}

KorvanZizoStepDetail matchStepDetail(const QString &nodeId, const QString &nodeName, const QString &assetId,
                                     const QString &assetName, const QString &templatePath,
                                     const KorvanZizoTemplateMatchResult &best)
{
    KorvanZizoStepDetail step = freshStep(nodeId, nodeName, QStringLiteral("vision.match"));
    copyMatchResult(step, assetId, assetName, templatePath, best);
    step.timedOut = best.timedOut;
    step.actionSummary = best.summary;
    step.elapsedMs = best.elapsedMs;
    step.attempts = best.attempts;
    return step;
}

KorvanZizoStepDetail detectStepDetail(const QString &nodeId, const QString &nodeName,
                                      const KorvanZizoVisionDetectResult &result)
{
    KorvanZizoStepDetail step = freshStep(nodeId, nodeName, QStringLiteral("vision.detect"));
    const QString yolo = QStringLiteral("yolo");
    step.success = result.detected;
    step.detected = result.detected;
    step.errorMessage = result.errorMessage;
    step.assetId = result.modelId;
    step.assetName = result.className;
    step.templatePath = result.modelId;
    step.matchScore = result.score;
    step.matchTopLeft = result.box.topLeft();
    step.click = result.center;
    step.frameSize = result.frameSize;
    // QRect edges are inclusive: its size is (right - left + 1) x (bottom - top + 1).
    step.templateSize = result.box.size();
    step.searchRect = result.searchRect;
    step.matchMode = yolo;
    step.matchScale = 1.0;
    step.roi = result.roi;
    step.actionSummary = QStringLiteral("modelId=%1 class=%2 score=%3")
                             .arg(orDash(result.modelId), orDash(result.className), threeDecimals(result.score));
    step.elapsedMs = result.elapsedMs;
    step.attempts = result.attempts;
    step.detections = result.candidates;
    step.isolationTargets = result.isolationTargets;
    step.navigationSafety = result.navigationSafety;
    step.metadata = result.details;
    if (!result.details.isEmpty())
        step.actionData.insert(QStringLiteral("metadata"), result.details);
    for (const KorvanZizoVisionDetectionCandidate &detection : result.candidates) {
        KorvanZizoStepCandidate candidate;
        candidate.assetId = detection.modelId;
        candidate.assetName =
            detection.className.isEmpty() ? QStringLiteral("class_%1").arg(detection.classId) : detection.className;
        candidate.templatePath = detection.modelId;
        candidate.selected = detection.selected;
        candidate.matched = detection.detected;
        candidate.matchScore = detection.score;
        candidate.matchTopLeft = detection.box.topLeft();
        candidate.templateSize = detection.box.size();
        candidate.click = detection.center;
        candidate.frameSize = detection.frameSize;
        candidate.searchRect = result.searchRect;
        candidate.matchMode = yolo;
        candidate.matchScale = 1.0;
        step.candidates.append(candidate);
    }
    return step;
}

KorvanZizoStepDetail ocrStepDetail(const QString &nodeId, const QString &nodeName,
                                   const KorvanZizoVisionOcrResult &result)
{
    KorvanZizoStepDetail step = freshStep(nodeId, nodeName, QStringLiteral("vision.ocr"));
    step.success = !result.results.isEmpty();
    step.errorMessage = result.errorMessage;
    step.matchScore = 0.0;
    step.matchTopLeft = result.textRect.topLeft();
    step.click = result.textCenter;
    step.frameSize = result.frameSize;
    step.templateSize = result.textRect.size();
    step.searchRect = result.searchRect;
    step.matchMode = result.pageSegMode;
    step.roi = result.roi;
    step.actionSummary = QStringLiteral("language=%1 mode=%2 resultLevel=%3 results=%4")
                             .arg(result.language, result.pageSegMode, result.resultLevel)
                             .arg(result.results.size());
    step.elapsedMs = result.elapsedMs;
    step.ocrLanguage = result.language;
    step.ocrResultLevel = result.resultLevel;
    step.ocrResults = result.results;
    return step;
}

} // namespace KorvanZizo
