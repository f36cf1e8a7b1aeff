#include "automation/KorvanZizoActionNodes.h"

#include "automation/KorvanZizoFlowBoundaryNodes.h"
#include "automation/KorvanZizoHttpNodes.h"
#include "automation/KorvanZizoInterpreter.h"
#include "automation/KorvanZizoNodeSupport.h"
#include "automation/KorvanZizoRunner.h"
#include "automation/KorvanZizoValueOperands.h"
#include "automation/KorvanZizoValueText.h"

#include <QtCore/QHash>

#include <algorithm>
#include <limits>

namespace KorvanZizo {

namespace {

enum ActionKind {
    KindCursor = 1,
    KindTap = 2,
    KindLongPress = 3,
    KindSwipe = 4,
    KindDrag = 5,
    KindKey = 6,
    KindText = 7,
    KindClipboardSet = 8,
    KindClipboardGet = 9,
    KindClipboardPaste = 10,
    KindDevice = 11,
    KindKeyEvent = 12,
    KindAppOpen = 13,
    KindAppForceStop = 14,
    KindShell = 15,
    KindMacroPlay = 16,
    KindMacroStop = 17,
    KindScriptRun = 18,
    KindScriptStop = 19,
    KindHttp = 20,
    KindSpeak = 21,
    KindRouter = 22,
};

enum RouterOperation { RouterContinue = 1, RouterPause = 2, RouterStatus = 3, RouterStop = 4 };

constexpr qint64 kStuckMonitorDefaultMs = 2000;
constexpr qint64 kStuckMonitorMinMs = 250;
constexpr qint64 kStuckMonitorMaxMs = 60000;
constexpr qint64 kLongPressMinMs = 1000;
constexpr qint64 kSwipeDefaultMs = 300;
constexpr qint64 kDragDefaultMs = 1000;

const QHash<QString, QString> &deviceCommandWords()
{
    static const QHash<QString, QString> words{
        {QStringLiteral("device.home"), QStringLiteral("home")},
        {QStringLiteral("device.back"), QStringLiteral("back")},
        {QStringLiteral("device.sleep"), QStringLiteral("sleep")},
        {QStringLiteral("device.taskList"), QStringLiteral("task")},
        {QStringLiteral("device.volumeUp"), QStringLiteral("volumeUp")},
        {QStringLiteral("device.volumeDown"), QStringLiteral("volumeDown")},
        {QStringLiteral("device.screenshot"), QStringLiteral("screenshot")},
        {QStringLiteral("device.stopRecording"), QStringLiteral("stopRecord")},
        {QStringLiteral("device.startRecording"), QStringLiteral("startRecord")},
        {QStringLiteral("device.screenshotToPhone"), QStringLiteral("screenshotToPhone")},
        {QStringLiteral("device.stopRecordingToPhone"), QStringLiteral("stopRecordingToPhone")},
        {QStringLiteral("device.startRecordingToPhone"), QStringLiteral("startRecordingToPhone")},
    };
    return words;
}

const QHash<QString, int> &routerOperations()
{
    static const QHash<QString, int> operations{
        {QStringLiteral("router.continue"), RouterContinue},
        {QStringLiteral("router.pause"), RouterPause},
        {QStringLiteral("router.status"), RouterStatus},
        {QStringLiteral("router.stop"), RouterStop},
    };
    return operations;
}

const QHash<QString, int> &actionKinds()
{
    static const QHash<QString, int> kinds = [] {
        QHash<QString, int> table{
            {QStringLiteral("korvanCursor.setPosition"), KindCursor},
            {QStringLiteral("pointer.tap"), KindTap},
            {QStringLiteral("pointer.longPress"), KindLongPress},
            {QStringLiteral("pointer.swipe"), KindSwipe},
            {QStringLiteral("pointer.drag"), KindDrag},
            {QStringLiteral("input.key"), KindKey},
            {QStringLiteral("input.text"), KindText},
            {QStringLiteral("clipboard.set"), KindClipboardSet},
            {QStringLiteral("clipboard.get"), KindClipboardGet},
            {QStringLiteral("clipboard.paste"), KindClipboardPaste},
            {QStringLiteral("android.keyevent"), KindKeyEvent},
            {QStringLiteral("app.open"), KindAppOpen},
            {QStringLiteral("app.forceStop"), KindAppForceStop},
            {QStringLiteral("adb.shell"), KindShell},
            {QStringLiteral("macro.play"), KindMacroPlay},
            {QStringLiteral("macro.stop"), KindMacroStop},
            {QStringLiteral("autojs.run"), KindScriptRun},
            {QStringLiteral("autojs.stop"), KindScriptStop},
            {QStringLiteral("http.request"), KindHttp},
            {QStringLiteral("audio.speak"), KindSpeak},
        };
        for (auto it = deviceCommandWords().cbegin(); it != deviceCommandWords().cend(); ++it)
            table.insert(it.key(), KindDevice);
        for (auto it = routerOperations().cbegin(); it != routerOperations().cend(); ++it)
            table.insert(it.key(), KindRouter);
        return table;
    }();
    return kinds;
}

bool setError(QString *slot, const QString &text)
{
    if (slot)
        *slot = text;
    return false;
}

QString ratio(double value)
{
    return QString::number(value, 'f', 3);
}

QString pointText(const QPointF &point)
{
    return QStringLiteral("%1,%2").arg(ratio(point.x()), ratio(point.y()));
}

// A whole-number param limited to the int range instead of an undefined cast.
int readIntParam(const QJsonObject &params, const QString &key)
{
    const qint64 value = readIntegerParam(params, key, 0);
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QString nodeTypeOf(const KorvanZizoActionRequest &request)
{
    return request.node.value(QStringLiteral("type")).toString().trimmed();
}

// "textValue" (an operand) when the key is present, else the literal "text".
bool readActionText(const QJsonObject &params, const KorvanZizoNodeOutputTable &outputs, QString *text,
                    QString *error)
{
    if (!params.contains(QStringLiteral("textValue"))) {
        *text = params.value(QStringLiteral("text")).toString();
        return true;
    }
    return resolveTextOperand(params.value(QStringLiteral("textValue")), outputs, text, error);
}

QString describeRequest(const KorvanZizoActionRequest &request, bool textAsLength)
{
    const auto textPart = [&request, textAsLength] {
        return textAsLength ? QStringLiteral("textLength=%1").arg(request.text.size())
                            : QStringLiteral("text=%1").arg(request.text);
    };
    switch (request.kind) {
    case KindCursor:
        return QStringLiteral("position=%1").arg(pointText(request.position));
    case KindLongPress:
        return QStringLiteral("position=%1 pressMs=%2").arg(pointText(request.position)).arg(request.pressMs);
    case KindDrag:
        return QStringLiteral("from=%1 to=%2 durationMs=%3")
            .arg(pointText(request.from), pointText(request.to))
            .arg(request.durationMs);
    case KindKey: {
        QString text = QStringLiteral("keyCode=%1").arg(request.keyCode);
        if (request.modifiers != 0)
            text += QStringLiteral(" modifiers=%1").arg(request.modifiers);
        if (!request.text.isEmpty())
            text += QLatin1Char(' ') + textPart();
        if (!request.phase.isEmpty())
            text += QStringLiteral(" phase=%1").arg(request.phase);
        else if (request.pressMs >= 1)
            text += QStringLiteral(" pressMs=%1").arg(request.pressMs);
        return text;
    }
    case KindText:
    case KindClipboardSet:
        return textPart();
    case KindClipboardGet:
        return QStringLiteral("get");
    case KindClipboardPaste:
        return request.text.isEmpty() ? QStringLiteral("paste") : textPart() + QStringLiteral(" paste=true");
    case KindDevice:
    case KindShell:
        return QStringLiteral("command=%1").arg(request.command);
    case KindKeyEvent: {
        QString text = QStringLiteral("keyCode=%1").arg(request.keyCode);
        if (!request.keyName.isEmpty())
            text += QStringLiteral(" keyName=%1").arg(request.keyName);
        if (request.pressMs >= 1)
            text += QStringLiteral(" pressMs=%1").arg(request.pressMs);
        return text;
    }
    case KindAppOpen:
    case KindAppForceStop:
        return QStringLiteral("packageName=%1").arg(request.packageName);
    case KindMacroPlay:
        return QStringLiteral("profileId=%1 profileName=%2 waitUntilFinished=%3")
            .arg(request.profileId, request.profileName, boolText(request.waitUntilFinished));
    case KindScriptRun:
        return QStringLiteral("scriptName=%1").arg(request.scriptName);
    case KindHttp:
        return QStringLiteral("%1 %2").arg(request.method, request.url);
    case KindSpeak: {
        const QString language = request.language.trimmed();
        return QStringLiteral("text=%1 language=%2")
            .arg(request.text, language.isEmpty() ? QStringLiteral("zh-CN") : language);
    }
    case KindRouter:
        switch (request.routerOperation) {
        case RouterContinue:
            return QStringLiteral("continue mapId=%1").arg(request.mapId);
        case RouterPause:
            return QStringLiteral("pause");
        case RouterStatus:
            return QStringLiteral("status");
        case RouterStop:
            return QStringLiteral("stop");
        default:
            break;
        }
        return {};
    default:
        break;
    }
    return {};
}

// Applies a service result: success, a guard's skip as noResult where the
// executor's verdict counts, else failure with the service's text.
void finishAction(KorvanZizoNodeRun &node, const KorvanZizoActionResult &result, bool skipIsNoResult)
{
    applyActionResult(node.step, result);
    if (result.success) {
        node.outcome = OutcomeSuccess;
        return;
    }
    if (result.skipped && skipIsNoResult) {
        node.step.errorMessage.clear();
        node.outcome = OutcomeNoResult;
        return;
    }
    failNode(node, result.error.isEmpty() ? QStringLiteral("%1 action failed").arg(node.nodeType) : result.error);
}

// The target of a pointer action: positionFrom when the params have it, else
// "position". False when positionFrom did not resolve (the node has failed).
bool readTargetPosition(const KorvanZizoFlowCall &call, KorvanZizoNodeRun &node, QPointF *position,
                        PositionReference *reference, bool *fromReference)
{
    *fromReference = node.params.contains(QStringLiteral("positionFrom"));
    if (!*fromReference) {
        *position = readRatioPoint(node.params, QStringLiteral("position"));
        return true;
    }
    *reference = parsePositionFrom(node.params);
    QString error;
    if (!resolvePositionFrom(*reference, call.result.nodeOutputs, position, &error)) {
        failNode(node, error);
        return false;
    }
    return true;
}

void runCursor(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node)
{
    const QPointF position = readRatioPoint(node.params, QStringLiteral("position"));
    node.step.position = position;
    if (!isRatioPoint(position.x(), position.y())) {
        failNode(node, QStringLiteral("korvanCursor.setPosition position must be ratio x/y in 0..1"));
        return;
    }
    const KorvanZizoRunner::ActionExecutor &executor = call.runner.actionExecutor();
    if (!executor) {
        failNode(node, QStringLiteral("korvanCursor.setPosition executor is not configured"));
        return;
    }
    KorvanZizoActionRequest request;
    initActionRequest(request, KindCursor, node.node, call.settings);
    request.position = position;
    node.step.actionSummary = describeActionRequest(request);
    KorvanZizoActionResult result = executor(request);
    node.step.inputData.insert(QStringLiteral("position"), ratioPointObject(position));
    if (result.success)
        result.output.insert(QStringLiteral("position"), ratioPointObject(position));
    finishAction(node, result, false);
}

void runPress(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node, int kind)
{
    const bool tap = kind == KindTap;
    bool monitorEnabled = false;
    qint64 monitorTimeoutMs = kStuckMonitorDefaultMs;
    if (tap) {
        const QJsonObject monitor = node.params.value(QStringLiteral("stuckMonitor")).toObject();
        monitorEnabled = monitor.value(QStringLiteral("enabled")).toBool(false);
        monitorTimeoutMs = std::clamp(readIntegerParam(monitor, QStringLiteral("timeoutMs"), kStuckMonitorDefaultMs),
                                      kStuckMonitorMinMs, kStuckMonitorMaxMs);
    }
    QPointF position;
    PositionReference reference;
    bool fromReference = false;
    const bool resolved = readTargetPosition(call, node, &position, &reference, &fromReference);
    const qint64 pressMs = tap ? std::max<qint64>(readIntegerParam(node.params, QStringLiteral("pressMs"), 0), 0)
                               : std::max(readIntegerParam(node.params, QStringLiteral("pressMs"), kLongPressMinMs),
                                          kLongPressMinMs);
    node.step.durationMs = pressMs;
    if (!resolved)
        return;
    node.step.position = position;
    if (!isRatioPoint(position.x(), position.y())) {
        failNode(node, QStringLiteral("%1 position must be ratio x/y in 0..1").arg(node.nodeType));
        return;
    }

    KorvanZizoActionResult result;
    const KorvanZizoRunner::ActionExecutor &executor = call.runner.actionExecutor();
    if (executor) {
        KorvanZizoActionRequest request;
        initActionRequest(request, kind, node.node, call.settings);
        request.position = position;
        request.pressMs = pressMs;
        if (tap) {
            request.stuckMonitorEnabled = monitorEnabled;
            request.stuckMonitorTimeoutMs = monitorTimeoutMs;
            if (fromReference) {
                const QString sourceType =
                    call.nodeTable.value(reference.nodeId).value(QStringLiteral("type")).toString().trimmed();
                const bool fromDetect = sourceType == QLatin1String("vision.detect");
                request.visionDerived = fromDetect || sourceType == QLatin1String("vision.match");
                if (fromDetect)
                    request.target = findIsolationTarget(reference.path,
                                                         lookupNodeOutput(call.result.nodeOutputs, reference.nodeId));
            }
        }
        node.step.actionSummary = describeActionRequest(request);
        result = executor(request);
    } else if (call.runner.pointerPressExecutor()) {
        result = call.runner.pointerPressExecutor()(position, pressMs);
    } else {
        failNode(node, QStringLiteral("%1 executor is not configured").arg(node.nodeType));
        return;
    }

    node.step.inputData.insert(fromReference ? QStringLiteral("positionFrom") : QStringLiteral("position"),
                               ratioPointObject(position));
    node.step.inputData.insert(QStringLiteral("pressMs"), double(pressMs));
    if (tap && monitorEnabled) {
        node.step.inputData.insert(QStringLiteral("stuckMonitor"),
                                   QJsonObject{{QStringLiteral("enabled"), true},
                                               {QStringLiteral("timeoutMs"), double(monitorTimeoutMs)}});
    }
    finishAction(node, result, tap && executor);
}

void runGesture(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node, int kind)
{
    const QPointF from = readRatioPoint(node.params, QStringLiteral("from"));
    const QPointF to = readRatioPoint(node.params, QStringLiteral("to"));
    const qint64 durationMs = std::max<qint64>(
        readIntegerParam(node.params, QStringLiteral("durationMs"), kind == KindSwipe ? kSwipeDefaultMs : kDragDefaultMs),
        0);
    node.step.from = from;
    node.step.to = to;
    node.step.durationMs = durationMs;
    if (!isRatioPoint(from.x(), from.y()) || !isRatioPoint(to.x(), to.y())) {
        failNode(node, QStringLiteral("%1 from/to must be ratio x/y in 0..1").arg(node.nodeType));
        return;
    }
    KorvanZizoActionResult result;
    if (const KorvanZizoRunner::ActionExecutor &executor = call.runner.actionExecutor()) {
        KorvanZizoActionRequest request;
        initActionRequest(request, kind, node.node, call.settings);
        request.from = from;
        request.to = to;
        request.durationMs = durationMs;
        node.step.actionSummary = describeActionRequest(request);
        result = executor(request);
    } else if (call.runner.pointerSwipeExecutor()) {
        result = call.runner.pointerSwipeExecutor()(from, to, durationMs);
    } else {
        failNode(node, QStringLiteral("%1 executor is not configured").arg(node.nodeType));
        return;
    }
    finishAction(node, result, false);
}

// Kinds 6 to 22: the request comes from buildActionRequest.
void runRequestAction(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node, int kind)
{
    KorvanZizoActionRequest request;
    initActionRequest(request, kind, node.node, call.settings);
    QString error;
    if (!buildActionRequest(request, node.params, call.result.nodeOutputs, &error)) {
        failNode(node, error);
        return;
    }
    if (kind == KindRouter && request.routerOperation == RouterContinue) {
        request.stuckRecovery = call.settings.stuckRecovery;
        request.stuckDetection = call.settings.stuckDetection;
    }
    node.step.actionSummary = describeActionRequest(request);
    if (kind == KindKey || kind == KindText || kind == KindClipboardSet || kind == KindClipboardPaste)
        node.diagnosticSummary = describeActionRequestForLog(request);

    KorvanZizoActionResult result;
    const KorvanZizoRunner::ActionExecutor &executor = call.runner.actionExecutor();
    if (executor) {
        result = executor(request);
    } else if (kind == KindDevice && call.runner.deviceCommandExecutor()) {
        result = call.runner.deviceCommandExecutor()(request.command);
    } else {
        failNode(node, QStringLiteral("%1 executor is not configured").arg(node.nodeType));
        return;
    }
    if (result.success) {
        addClipboardOutput(result, request);
        addInputOutput(result, request);
    }
    finishAction(node, result, bool(executor));
}

void runAction(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node)
{
    const int kind = actionKindForNodeType(node.nodeType);
    switch (kind) {
    case KindCursor:
        runCursor(call, node);
        return;
    case KindTap:
    case KindLongPress:
        runPress(call, node, kind);
        return;
    case KindSwipe:
    case KindDrag:
        runGesture(call, node, kind);
        return;
    default:
        runRequestAction(call, node, kind);
        return;
    }
}

} // namespace

void addActionNodes(KorvanZizoNodeHandlers &table)
{
    for (auto it = actionKinds().cbegin(); it != actionKinds().cend(); ++it)
        table.insert(it.key(), runAction);
}

int actionKindForNodeType(const QString &nodeType)
{
    return actionKinds().value(nodeType, 0);
}

QString deviceCommandWord(const QString &nodeType)
{
    return deviceCommandWords().value(nodeType);
}

void initActionRequest(KorvanZizoActionRequest &request, int kind, const QJsonObject &node,
                       const KorvanZizoRunSettings &settings)
{
    request.kind = quint32(kind);
    request.node = node;
    request.showGestures = settings.showGestures;
    request.showNavigationOverlay = settings.showNavigationOverlay;
    request.overlayOpacity = settings.overlayOpacity;
    request.overlayCenter = settings.overlayCenter;
    request.overlayWidthRatio = settings.overlayWidthRatio;
    request.overlayCollapsed = settings.overlayCollapsed;
}

bool buildActionRequest(KorvanZizoActionRequest &request, const QJsonObject &params,
                        const KorvanZizoNodeOutputTable &outputs, QString *error)
{
    const QString nodeType = nodeTypeOf(request);
    const auto trimmed = [&params](const char *key) {
        return params.value(QLatin1String(key)).toString().trimmed();
    };
    switch (request.kind) {
    case KindKey:
        request.keyCode = readIntParam(params, QStringLiteral("keyCode"));
        request.modifiers = readIntParam(params, QStringLiteral("modifiers"));
        request.text = params.value(QStringLiteral("text")).toString();
        request.phase = trimmed("phase");
        request.pressMs = std::max<qint64>(readIntegerParam(params, QStringLiteral("pressMs"), 0), 0);
        if (request.keyCode <= 0)
            return setError(error, QStringLiteral("input.key keyCode must be greater than 0"));
        return true;
    case KindText:
        if (!readActionText(params, outputs, &request.text, error))
            return false;
        if (request.text.trimmed().isEmpty())
            return setError(error, QStringLiteral("input.text text is empty"));
        return true;
    case KindClipboardSet:
        if (!readActionText(params, outputs, &request.text, error))
            return false;
        if (request.text.isEmpty())
            return setError(error, QStringLiteral("clipboard.set text is empty"));
        return true;
    case KindClipboardGet:
    case KindMacroStop:
    case KindScriptStop:
        return true;
    case KindClipboardPaste:
        return readActionText(params, outputs, &request.text, error);
    case KindDevice:
        request.command = deviceCommandWord(nodeType);
        if (request.command.isEmpty())
            return setError(error, QStringLiteral("%1 is not a supported device command node").arg(nodeType));
        return true;
    case KindKeyEvent:
        request.keyCode = readIntParam(params, QStringLiteral("keyCode"));
        request.keyName = trimmed("keyName");
        request.pressMs = std::max<qint64>(readIntegerParam(params, QStringLiteral("pressMs"), 0), 0);
        if (request.keyCode <= 0)
            return setError(error, QStringLiteral("android.keyevent keyCode must be greater than 0"));
        return true;
    case KindAppOpen:
    case KindAppForceStop:
        request.packageName = trimmed("packageName");
        if (request.packageName.isEmpty())
            return setError(error, QStringLiteral("%1 packageName is empty").arg(nodeType));
        return true;
    case KindShell:
        request.command = trimmed("command");
        if (request.command.isEmpty())
            return setError(error, QStringLiteral("adb.shell command is empty"));
        return true;
    case KindMacroPlay: {
        request.profileId = trimmed("profileId");
        request.profileName = trimmed("profileName");
        if (request.profileName.isEmpty())
            request.profileName = trimmed("profile");
        const QJsonValue wait = params.value(QStringLiteral("waitUntilFinished"));
        request.waitUntilFinished = wait.isBool() ? wait.toBool() : true;
        if (request.profileId.isEmpty() && request.profileName.isEmpty())
            return setError(error, QStringLiteral("macro.play profileId is empty"));
        return true;
    }
    case KindScriptRun:
        request.scriptName = trimmed("scriptName");
        if (request.scriptName.isEmpty())
            return setError(error, QStringLiteral("autojs.run scriptName is empty"));
        return true;
    case KindHttp:
        return buildHttpActionRequest(request, params, outputs, error);
    case KindSpeak:
        if (!readActionText(params, outputs, &request.text, error))
            return false;
        request.language = params.value(QStringLiteral("language")).toString();
        if (request.text.trimmed().isEmpty())
            return setError(error, QStringLiteral("audio.speak text is empty"));
        return true;
    case KindRouter:
        request.routerOperation = routerOperations().value(nodeType, 0);
        if (request.routerOperation == 0)
            return setError(error, QStringLiteral("Unsupported Router command node: %1").arg(nodeType));
        if (request.routerOperation == RouterContinue) {
            request.mapId = trimmed("mapId");
            if (request.mapId.isEmpty())
                return setError(error, QStringLiteral("router.continue mapId is empty"));
        } else if (request.routerOperation == RouterPause && params.contains(QStringLiteral("positionFrom"))) {
            if (!resolvePositionFrom(parsePositionFrom(params), outputs, &request.position, error))
                return false;
            request.pauseSafetyCheck = true;
        }
        return true;
    default:
        break;
    }
    return setError(error, QStringLiteral("Unsupported automation action: %1").arg(actionKindName(int(request.kind))));
}

QString describeActionRequest(const KorvanZizoActionRequest &request)
{
    return describeRequest(request, false);
}

QString describeActionRequestForLog(const KorvanZizoActionRequest &request)
{
    return describeRequest(request, true);
}

void addClipboardOutput(KorvanZizoActionResult &result, const KorvanZizoActionRequest &request)
{
    if (!result.success)
        return;
    QJsonObject &output = result.output;
    switch (request.kind) {
    case KindClipboardSet:
        output.insert(QStringLiteral("text"), request.text);
        output.insert(QStringLiteral("length"), request.text.size());
        break;
    case KindClipboardGet: {
        const QString text = jsonValueText(output.value(QStringLiteral("text")));
        output.insert(QStringLiteral("text"), text);
        output.insert(QStringLiteral("length"), text.size());
        output.insert(QStringLiteral("empty"), text.isEmpty());
        break;
    }
    case KindClipboardPaste:
        output.insert(QStringLiteral("pasted"), true);
        if (!request.text.isEmpty()) {
            output.insert(QStringLiteral("text"), request.text);
            output.insert(QStringLiteral("length"), request.text.size());
        }
        break;
    default:
        break;
    }
}

void addInputOutput(KorvanZizoActionResult &result, const KorvanZizoActionRequest &request)
{
    if (!result.success)
        return;
    QJsonObject &output = result.output;
    switch (request.kind) {
    case KindKey:
        output.insert(QStringLiteral("keyCode"), request.keyCode);
        output.insert(QStringLiteral("text"), request.text);
        output.insert(QStringLiteral("phase"), request.phase);
        break;
    case KindText:
        output.insert(QStringLiteral("text"), request.text);
        break;
    case KindScriptRun:
        output.insert(QStringLiteral("scriptName"), request.scriptName);
        break;
    default:
        break;
    }
}

} // namespace KorvanZizo
