#include "automation/KorvanZizoStepDetail.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"

#include <QtCore/QJsonArray>

#include <array>
#include <cmath>

namespace KorvanZizo {

namespace {

const QString kInvalid = QStringLiteral("invalid");

template<std::size_t N>
QString nameFromTable(const std::array<const char *, N> &table, int value)
{
    if (value < 1 || value > int(N))
        return kInvalid;
    return QString::fromLatin1(table[std::size_t(value - 1)]);
}

bool isUnitInterval(double value)
{
    return std::isfinite(value) && value >= 0.0 && value <= 1.0;
}

bool isRatioPointValue(const QPointF &point)
{
    return isUnitInterval(point.x()) && isUnitInterval(point.y());
}

// Pixel centre -> ratio point; absent when the frame is unusable or the
// point falls outside it.
void insertRatioCenter(QJsonObject &object, const QPoint &center, const QSize &frame)
{
    if (frame.width() < 1 || frame.height() < 1)
        return;
    const QPointF ratio(double(center.x()) / frame.width(), double(center.y()) / frame.height());
    if (isRatioPointValue(ratio))
        object.insert(QStringLiteral("center"), ratioPointObject(ratio));
}

void insertRatioBox(QJsonObject &object, double left, double top, double width, double height, const QSize &frame)
{
    if (frame.width() < 1 || frame.height() < 1)
        return;
    const double x = left / frame.width();
    const double y = top / frame.height();
    const double w = width / frame.width();
    const double h = height / frame.height();
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h))
        return;
    if (x < 0.0 || y < 0.0 || w <= 0.0 || h <= 0.0 || x + w > 1.0 || y + h > 1.0)
        return;
    object.insert(QStringLiteral("rect"), ratioRectObject(QRectF(x, y, w, h)));
}

// Inclusive pixel rectangle -> ratio rectangle.
void insertInclusiveBox(QJsonObject &object, const QRect &box, const QSize &frame)
{
    insertRatioBox(object, box.left(), box.top(), double(box.right()) + 1.0 - box.left(),
                   double(box.bottom()) + 1.0 - box.top(), frame);
}

void insertMatchBox(QJsonObject &object, const QPoint &topLeft, const QSize &templateSize, const QSize &frame)
{
    if (templateSize.width() <= 0 || templateSize.height() <= 0)
        return;
    insertRatioBox(object, topLeft.x(), topLeft.y(), templateSize.width(), templateSize.height(), frame);
}

void copyMembers(QJsonObject &target, const QJsonObject &source)
{
    for (auto it = source.constBegin(); it != source.constEnd(); ++it)
        target.insert(it.key(), it.value());
}

void addVisionMatchOutput(QJsonObject &data, const KorvanZizoStepDetail &step)
{
    QJsonObject best{
        {QStringLiteral("score"), step.matchScore},
        {QStringLiteral("assetId"), step.assetId},
        {QStringLiteral("assetName"), step.assetName},
        {QStringLiteral("templatePath"), step.templatePath},
        {QStringLiteral("matchMode"), step.matchMode},
        {QStringLiteral("matchScale"), step.matchScale},
    };
    insertRatioCenter(best, step.click, step.frameSize);
    insertMatchBox(best, step.matchTopLeft, step.templateSize, step.frameSize);

    QJsonArray items;
    for (const KorvanZizoStepCandidate &candidate : step.candidates) {
        QJsonObject item{
            {QStringLiteral("assetId"), candidate.assetId},
            {QStringLiteral("assetName"), candidate.assetName},
            {QStringLiteral("selected"), candidate.selected},
            {QStringLiteral("matched"), candidate.matched},
            {QStringLiteral("score"), candidate.matchScore},
            {QStringLiteral("templatePath"), candidate.templatePath},
            {QStringLiteral("matchMode"), candidate.matchMode},
            {QStringLiteral("matchScale"), candidate.matchScale},
        };
        insertRatioCenter(item, candidate.click, candidate.frameSize);
        insertMatchBox(item, candidate.matchTopLeft, candidate.templateSize, candidate.frameSize);
        items.append(item);
    }
    if (items.isEmpty() && !best.isEmpty()) {
        QJsonObject item = best;
        item.insert(QStringLiteral("selected"), true);
        item.insert(QStringLiteral("matched"), step.success);
        items.append(item);
    }
    data.insert(QStringLiteral("best"), best);
    data.insert(QStringLiteral("items"), items);
}

void addVisionDetectOutput(QJsonObject &data, const KorvanZizoStepDetail &step)
{
    QJsonObject best;
    if (step.detected) {
        best = QJsonObject{
            {QStringLiteral("score"), step.matchScore},
            {QStringLiteral("modelId"), step.assetId},
            {QStringLiteral("className"), step.assetName},
        };
        insertRatioCenter(best, step.click, step.frameSize);
        insertMatchBox(best, step.matchTopLeft, step.templateSize, step.frameSize);
    }
    QJsonArray items;
    for (const KorvanZizoVisionDetectionCandidate &detection : step.detections) {
        QJsonObject item{
            {QStringLiteral("modelId"), detection.modelId},
            {QStringLiteral("className"), detection.className},
            {QStringLiteral("classId"), detection.classId},
            {QStringLiteral("selected"), detection.selected},
            {QStringLiteral("detected"), detection.detected},
            {QStringLiteral("score"), detection.score},
        };
        insertRatioCenter(item, detection.center, detection.frameSize);
        insertInclusiveBox(item, detection.box, detection.frameSize);
        items.append(item);
    }
    if (items.isEmpty() && step.detected && !best.isEmpty()) {
        QJsonObject item = best;
        item.insert(QStringLiteral("selected"), true);
        item.insert(QStringLiteral("detected"), true);
        items.append(item);
    }
    data.insert(QStringLiteral("best"), step.detected ? QJsonValue(best) : QJsonValue(QJsonValue::Null));
    data.insert(QStringLiteral("items"), items);
    data.insert(QStringLiteral("navigationSafety"), navigationSafetyObject(step.navigationSafety));
}

void addOcrOutput(QJsonObject &data, const KorvanZizoStepDetail &step)
{
    QJsonArray results;
    for (const KorvanZizoVisionOcrTextResult &item : step.ocrResults) {
        QJsonObject result{
            {QStringLiteral("text"), item.text},
            {QStringLiteral("confidence"), item.confidence},
        };
        insertRatioCenter(result, item.center, step.frameSize);
        insertInclusiveBox(result, item.rect, step.frameSize);
        results.append(result);
    }
    data.insert(QStringLiteral("results"), results);
}

void insertRatioPointIfValid(QJsonObject &data, const QString &key, const QPointF &point)
{
    if (isRatioPointValue(point))
        data.insert(key, ratioPointObject(point));
}

} // namespace

QString actionKindName(int kind)
{
    static constexpr std::array<const char *, 22> names{
        "korvanCursor.setPosition", "pointer.tap",   "pointer.longPress", "pointer.swipe",   "pointer.drag",
        "input.key",                "input.text",    "clipboard.set",     "clipboard.get",   "clipboard.paste",
        "device.command",           "android.keyevent", "app.open",       "app.forceStop",   "adb.shell",
        "macro.play",               "macro.stop",    "autojs.run",        "autojs.stop",     "http.request",
        "audio.speak",              "router.command"};
    return nameFromTable(names, kind);
}

QString stepStatusName(int status)
{
    static constexpr std::array<const char *, 6> names{"success", "noResult", "failure", "candidate", "stopped", "skipped"};
    return nameFromTable(names, status);
}

QString observationKindName(int kind)
{
    static constexpr std::array<const char *, 6> names{"vision.match",   "vision.detect", "vision.ocr",
                                                       "vision.capture", "ui.parse",      "ui.find"};
    return nameFromTable(names, kind);
}

QString utilityKindName(int kind)
{
    static constexpr std::array<const char *, 30> names{
        "zizo.branch",    "var.set",          "var.get",         "var.counter",    "data.arrayItem",
        "zizo.input",     "zizo.output",      "zizo.forEach",    "data.object",    "data.array",
        "data.arrayAppend", "data.contains",  "data.compare",    "data.merge",     "data.arrayInsert",
        "data.arrayRemove", "data.filter",    "data.sort",       "data.pick",      "data.length",
        "data.text",      "data.textTemplate", "data.indexOf",   "asset.template", "file.asset",
        "file.load",      "storage.get",      "storage.set",     "llm.textAnalyze", "llm.imageAnalyze"};
    return nameFromTable(names, kind);
}

QString controlKindName(int kind)
{
    static constexpr std::array<const char *, 6> names{"zizo.wait", "zizo.stop",   "zizo.return",
                                                       "zizo.run",  "zizo.repeat", "zizo.until"};
    return nameFromTable(names, kind);
}

QString stepOutcomeName(int outcome)
{
    static constexpr std::array<const char *, 3> names{"success", "noResult", "failure"};
    return nameFromTable(names, outcome);
}

QJsonObject ratioPointObject(const QPointF &point)
{
    return QJsonObject{{QStringLiteral("x"), point.x()}, {QStringLiteral("y"), point.y()}};
}

QJsonObject ratioRectObject(const QRectF &rect)
{
    return QJsonObject{{QStringLiteral("x"), rect.x()},
                       {QStringLiteral("y"), rect.y()},
                       {QStringLiteral("width"), rect.width()},
                       {QStringLiteral("height"), rect.height()}};
}

QJsonObject navigationSafetyObject(const KorvanZizoNavigationSafety &safety)
{
    static constexpr std::array<const char *, 5> reasons{
        "current-map-position-unavailable", "forbidden-click-mapping-unavailable", "screen-target-projection-failed",
        "forbidden-zone", "target-isolated"};
    const QString reason = (safety.reason >= 1 && safety.reason <= int(reasons.size()))
        ? QString::fromLatin1(reasons[std::size_t(safety.reason - 1)])
        : QString();
    return QJsonObject{
        {QStringLiteral("blocked"), safety.blocked},
        {QStringLiteral("reason"), reason},
        {QStringLiteral("projectedMapPosition"),
         safety.projectedMapPositionValid ? QJsonValue(ratioPointObject(safety.projectedMapPosition))
                                        : QJsonValue(QJsonValue::Null)},
    };
}

QJsonObject stepDetailOutput(const KorvanZizoStepDetail &step)
{
    QJsonObject data{{QStringLiteral("type"), step.nodeType}};
    const QString &type = step.nodeType;
    if (type == QLatin1String("ui.parse") || type == QLatin1String("ui.find")) {
        copyMembers(data, step.actionData);
    } else if (type == QLatin1String("var.set") || type == QLatin1String("var.get")) {
        data.insert(QStringLiteral("name"), step.variableName);
        data.insert(QStringLiteral("value"), step.variableValue);
        copyMembers(data, step.actionData);
    } else if (type == QLatin1String("var.counter")) {
        data.insert(QStringLiteral("name"), step.variableName);
        data.insert(QStringLiteral("value"), step.variableValue);
        data.insert(QStringLiteral("previousValue"), step.previousValue);
        data.insert(QStringLiteral("delta"), step.delta);
    } else if (type == QLatin1String("zizo.wait")) {
        data.insert(QStringLiteral("durationMs"), double(step.durationMs));
    } else if (type == QLatin1String("vision.ocr")) {
        addOcrOutput(data, step);
    } else if (type == QLatin1String("vision.match")) {
        addVisionMatchOutput(data, step);
    } else if (type == QLatin1String("vision.detect")) {
        addVisionDetectOutput(data, step);
    } else if (type == QLatin1String("pointer.tap")) {
        insertRatioPointIfValid(data, QStringLiteral("position"), step.position);
        data.insert(QStringLiteral("pressMs"), double(step.durationMs));
        const QJsonValue safety = step.actionData.value(QStringLiteral("navigationSafety"));
        data.insert(QStringLiteral("navigationSafety"),
                    safety.isObject() ? safety : QJsonValue(navigationSafetyObject(KorvanZizoNavigationSafety())));
    } else if (type == QLatin1String("pointer.longPress")) {
        insertRatioPointIfValid(data, QStringLiteral("position"), step.position);
        data.insert(QStringLiteral("pressMs"), double(step.durationMs));
    } else if (type == QLatin1String("pointer.swipe") || type == QLatin1String("pointer.drag")) {
        insertRatioPointIfValid(data, QStringLiteral("from"), step.from);
        insertRatioPointIfValid(data, QStringLiteral("to"), step.to);
        data.insert(QStringLiteral("durationMs"), double(step.durationMs));
    } else if (type == QLatin1String("zizo.branch")) {
        copyMembers(data, step.actionData);
        data.insert(QStringLiteral("matchedBranch"), step.actionSummary);
    } else {
        copyMembers(data, step.actionData);
        if (!step.actionSummary.isEmpty())
            data.insert(QStringLiteral("summary"), step.actionSummary);
    }
    return data;
}

KorvanZizoNodeOutput makeNodeOutput(const KorvanZizoStepDetail &step, int status, const QString &message)
{
    KorvanZizoNodeOutput output;
    output.nodeId = step.nodeId;
    output.status = status;
    output.data = stepDetailOutput(step);
    output.message = message;
    output.isolationTargets = step.isolationTargets;
    return output;
}

void copyNodeOutputs(KorvanZizoNodeOutputTable &target, const KorvanZizoNodeOutputTable &source)
{
    for (auto it = source.constBegin(); it != source.constEnd(); ++it)
        target.insert(it.key(), it.value());
}

void applyActionResult(KorvanZizoStepDetail &step, const KorvanZizoActionResult &result)
{
    step.clicked = result.success;
    step.errorMessage = result.error;
    step.click = result.point;
    step.frameSize = result.frameSize;
    step.actionData = result.output;
    step.metadata = result.output.value(QStringLiteral("metadata")).toObject();
    step.elapsedMs = result.elapsedMs;
}

QString nodeFinishText(const KorvanZizoStepDetail &step, bool terminalEnd, const std::optional<QString> &summary)
{
    if (!terminalEnd && step.elapsedMs <= 249 && step.nodeType == QLatin1String("zizo.return") && !step.success
        && step.errorMessage.startsWith(QLatin1String("zizo.return status="))) {
        return {};
    }
    const auto orDash = [](const QString &text) {
        const QString trimmed = text.trimmed();
        return trimmed.isEmpty() ? QStringLiteral("-") : trimmed;
    };
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    const QString frame = (step.frameSize.width() < 0 || step.frameSize.height() < 0)
        ? QStringLiteral("-")
        : QStringLiteral("%1x%2").arg(step.frameSize.width()).arg(step.frameSize.height());
    const QStringList lines{
        QStringLiteral("automation node finish"),
        QStringLiteral("  node: %1 (%2)").arg(orDash(step.nodeName), step.nodeId),
        QStringLiteral("  type: %1").arg(step.nodeType),
        QStringLiteral("  result: success=%1 terminalEnd=%2 error=%3")
            .arg(flag(step.success), flag(terminalEnd), orDash(step.errorMessage)),
        QStringLiteral("  time: elapsed=%1ms started=%2 finished=%3")
            .arg(step.elapsedMs)
            .arg(step.startedAtMs)
            .arg(step.finishedAtMs),
        QStringLiteral("  vision: score=%1 click=%2,%3 frame=%4 attempts=%5")
            .arg(QString::number(step.matchScore, 'f', 3))
            .arg(step.click.x())
            .arg(step.click.y())
            .arg(frame)
            .arg(step.attempts),
        QStringLiteral("  summary: %1").arg(orDash(summary ? *summary : step.actionSummary)),
    };
    return lines.join(QLatin1Char('\n'));
}

void logNodeFinish(const KorvanZizoStepDetail &step, bool terminalEnd, const std::optional<QString> &summary)
{
    if (!KorvanLogging::diagnosticsEnabled() || !logAutomation().isDebugEnabled())
        return;
    const QString text = nodeFinishText(step, terminalEnd, summary);
    if (!text.isEmpty())
        qCDebug(logAutomation).noquote() << text;
}

} // namespace KorvanZizo
