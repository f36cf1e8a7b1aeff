#include "automation/KorvanZizoCallNodes.h"

#include "automation/KorvanZizoFlowBoundaryNodes.h"
#include "automation/KorvanZizoFlowReachability.h"
#include "automation/KorvanZizoInterpreter.h"
#include "automation/KorvanZizoMonotonicClock.h"
#include "automation/KorvanZizoNodeHandlers.h"
#include "automation/KorvanZizoRunner.h"
#include "automation/KorvanZizoValueOperands.h"
#include "automation/KorvanZizoValueText.h"

#include "app/LogCategories.h"

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QLocale>
#include <QtCore/QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace KorvanZizo {

namespace {

const QString kStoppedByUser = QStringLiteral("Automation stopped by user");

// The "outputs" of every call a looping node made, the latest ones kept.
class CallOutputs
{
public:
    void append(const QJsonObject &outputs)
    {
        m_outputs.append(outputs);
        if (m_outputs.size() > kMaxRetainedCallOutputs) {
            if (!m_warned)
                qCWarning(logAutomation) << "Zizo call keeps only the outputs of its latest" << kMaxRetainedCallOutputs
                                         << "calls";
            m_warned = true;
            m_outputs.removeFirst();
        }
    }
    QJsonArray toArray() const
    {
        QJsonArray array;
        for (const QJsonObject &outputs : m_outputs)
            array.append(outputs);
        return array;
    }

private:
    QList<QJsonObject> m_outputs;
    bool m_warned = false;
};

QString readZizoId(const KorvanZizoNodeRun &run)
{
    return run.params.value(QStringLiteral("zizoId")).toString().trimmed();
}

// Finds the target flow and checks that a call of it can do anything.
bool findCallableTarget(const KorvanZizoFlowCall &call, KorvanZizoNodeRun &run, const QString &zizoId,
                        QJsonObject *target)
{
    QString error;
    if (!KorvanZizoRunner::findZizoById(call.profile, zizoId, target, &error)) {
        run.fail(error);
        return false;
    }
    if (!isZizoCallable(*target)) {
        run.fail(QStringLiteral("%1 target Zizo has no executable node connected to Entry and cannot be called: %2")
                     .arg(run.nodeType, zizoId));
        return false;
    }
    return true;
}

// zizo.run, zizo.repeat and zizo.until show the inputs they passed instead of
// the parameter snapshot.
void recordCallParams(KorvanZizoNodeRun &run, const QJsonObject &inputs)
{
    const QJsonObject callParams = callParamsWithInputs(run.params, inputs);
    run.step.inputData = callParams;
    run.step.runtimeParams = callParams;
    run.ownInputData = true;
    run.ownRuntimeParams = true;
}

// Runs the target once, one level deeper, and keeps its records (capped) for
// the interpreter to merge when this node finishes.
KorvanZizoRunResult runNestedCall(const KorvanZizoFlowCall &call, KorvanZizoNodeRun &run, const QJsonObject &target,
                                  const QJsonObject &inputs)
{
    KorvanZizoRunResult nested =
        interpretZizo(call.runner, call.profile, target, call.callDepth + 1, inputs, call.handlers);
    appendRetainedExecutedNodes(run.nestedExecutedNodes, run.nestedDroppedExecutedNodes, nested.executedNodes,
                                nested.droppedExecutedNodeCount);
    appendRetainedStepDetails(run.nestedStepDetails, run.nestedDroppedStepDetails, nested.stepDetails,
                              nested.droppedStepDetailCount);
    copyNodeOutputs(run.nestedNodeOutputs, nested.nodeOutputs);
    run.nestedCompletedCount += nested.completedNodeCount;
    nested.executedNodes.clear();
    nested.stepDetails.clear();
    nested.nodeOutputs.clear();
    return nested;
}

QString nestedErrorOr(const KorvanZizoRunResult &nested, const QString &fallback)
{
    return nested.errorMessage.isEmpty() ? fallback : nested.errorMessage;
}

void endAutomationFromNested(KorvanZizoFlowCall &call, KorvanZizoNodeRun &run)
{
    call.result.endAutomationRequested = true;
    run.endAutomation = true;
}

void stopBeforeCall(KorvanZizoFlowCall &call, KorvanZizoNodeRun &run)
{
    call.result.stopped = true;
    run.fail(kStoppedByUser);
}

// The calls of zizo.repeat and zizo.forEach, one at a time.
struct LoopCalls
{
    LoopCalls(const QJsonObject &targetFlow, const QString &failedCallText)
        : target(targetFlow)
        , failedText(failedCallText)
    {
    }

    QJsonObject target;
    QString failedText; // when a failed call leaves no error text of its own
    int iterations = 0;
    CallOutputs outputs;

    // False when the loop ends here: a stop, a failed call, or a call that
    // ended the automation.
    bool callOnce(KorvanZizoFlowCall &call, KorvanZizoNodeRun &run, const QJsonObject &inputs)
    {
        if (call.runner.isStopRequested()) {
            stopBeforeCall(call, run);
            return false;
        }
        const KorvanZizoRunResult nested = runNestedCall(call, run, target, inputs);
        outputs.append(nested.outputs);
        if (!nested.success) {
            // A failed call does not pass on an end of the automation.
            if (nested.stopped)
                call.result.stopped = true;
            run.fail(nestedErrorOr(nested, failedText));
            return false;
        }
        ++iterations;
        if (nested.endAutomationRequested) {
            endAutomationFromNested(call, run);
            return false;
        }
        return true;
    }
};

void runZizoRun(KorvanZizoFlowCall &call, KorvanZizoNodeRun &run)
{
    const QString zizoId = readZizoId(run);
    run.step.actionSummary = QStringLiteral("zizoId=%1").arg(zizoId);
    QJsonObject inputs;
    QString error;
    if (!resolveCallInputs(run.params, call.result.nodeOutputs, &inputs, &error))
        return run.fail(error);
    QJsonObject target;
    if (!findCallableTarget(call, run, zizoId, &target))
        return;
    recordCallParams(run, inputs);

    const KorvanZizoRunResult nested = runNestedCall(call, run, target, inputs);
    QJsonObject &data = run.step.actionData;
    data.insert(QStringLiteral("zizoId"), zizoId);
    const QString zizoName = target.value(QStringLiteral("name")).toString().trimmed();
    if (!zizoName.isEmpty())
        data.insert(QStringLiteral("zizoName"), zizoName);
    data.insert(QStringLiteral("childStepDetailCount"),
                double(run.nestedStepDetails.size() + run.nestedDroppedStepDetails));
    data.insert(QStringLiteral("inputs"), inputs);
    data.insert(QStringLiteral("outputs"), nested.outputs);
    if (nested.stopped && !nested.success)
        call.result.stopped = true;
    if (nested.endAutomationRequested)
        endAutomationFromNested(call, run);
    if (nested.success)
        run.succeed();
    else
        run.fail(nestedErrorOr(nested, QStringLiteral("zizo.run failed: %1").arg(zizoId)));
}

void runZizoRepeat(KorvanZizoFlowCall &call, KorvanZizoNodeRun &run)
{
    const QString zizoId = readZizoId(run);
    const QJsonValue timesValue = run.params.value(QStringLiteral("times"));
    const QString timesText =
        timesValue.isUndefined() || timesValue.isNull() ? QStringLiteral("0") : jsonValueText(timesValue);
    run.step.actionSummary = QStringLiteral("zizoId=%1 times=%2").arg(zizoId, timesText);
    QJsonObject inputs;
    QString error;
    if (!resolveCallInputs(run.params, call.result.nodeOutputs, &inputs, &error))
        return run.fail(error);
    double times = 0.0;
    if (!parseNumberText(timesText, &times))
        return run.fail(QStringLiteral("zizo.repeat times is not numeric: %1").arg(timesText));
    if (times < 0.0 || !isWholeNumber(times))
        return run.fail(QStringLiteral("zizo.repeat times must be a non-negative integer: %1").arg(timesText));
    const int count = int(std::floor(times));
    QJsonObject target;
    if (!findCallableTarget(call, run, zizoId, &target))
        return;
    recordCallParams(run, inputs);

    LoopCalls loop(target, QStringLiteral("zizo.repeat failed: %1").arg(zizoId));
    run.succeed();
    for (int i = 0; i < count; ++i) {
        if (!loop.callOnce(call, run, inputs))
            break;
    }
    run.step.actionData = QJsonObject{{QStringLiteral("zizoId"), zizoId},
                                      {QStringLiteral("times"), count},
                                      {QStringLiteral("iterations"), loop.iterations},
                                      {QStringLiteral("outputs"), loop.outputs.toArray()}};
}

// Saturating sum of two non-negative durations.
qint64 addDurations(qint64 a, qint64 b)
{
    return a > std::numeric_limits<qint64>::max() - b ? std::numeric_limits<qint64>::max() : a + b;
}

void runZizoUntil(KorvanZizoFlowCall &call, KorvanZizoNodeRun &run)
{
    const QString zizoId = readZizoId(run);
    QString error;
    QString targetStatus = QStringLiteral("success");
    const QJsonValue statusValue = run.params.value(QStringLiteral("targetStatus"));
    if (statusValue.isString()) {
        targetStatus = statusValue.toString().trimmed().toLower();
        if (targetStatus != QLatin1String("success") && targetStatus != QLatin1String("failure"))
            error = QStringLiteral("zizo.until targetStatus must be success or failure: %1").arg(targetStatus);
    } else if (!statusValue.isUndefined() && !statusValue.isNull()) {
        error = QStringLiteral("zizo.until targetStatus must be success or failure");
    }
    const qint64 timeoutMs = std::max<qint64>(readIntegerParam(run.params, QStringLiteral("timeoutMs"), 0), 0);
    const qint64 intervalMs = readIntegerParam(run.params, QStringLiteral("intervalMs"), 500);
    int maxAttempts = 0;
    const QJsonValue maxValue = run.params.value(QStringLiteral("maxAttempts"));
    if (maxValue.isDouble()) {
        const double number = maxValue.toDouble();
        if (number >= 0.0 && number <= double(std::numeric_limits<int>::max()) && number == std::floor(number))
            maxAttempts = int(number);
        else
            error = QStringLiteral("zizo.until maxAttempts must be a non-negative integer: %1")
                        .arg(QString::number(number, 'g', QLocale::FloatingPointShortest));
    } else if (!maxValue.isUndefined() && !maxValue.isNull()) {
        error = QStringLiteral("zizo.until maxAttempts must be a non-negative integer");
    }
    run.step.actionSummary = QStringLiteral("zizoId=%1 targetStatus=%2 intervalMs=%3 %4%5")
                                 .arg(zizoId, targetStatus, QString::number(intervalMs),
                                      timeoutMs > 0 ? QStringLiteral("timeoutMs=%1").arg(timeoutMs)
                                                    : QStringLiteral("timeout=infinite"),
                                      maxAttempts >= 1 ? QStringLiteral(" maxAttempts=%1").arg(maxAttempts) : QString());
    if (!error.isEmpty())
        return run.fail(error);
    QJsonObject inputs;
    if (!resolveCallInputs(run.params, call.result.nodeOutputs, &inputs, &error))
        return run.fail(error);
    if (intervalMs < 1)
        return run.fail(QStringLiteral("zizo.until intervalMs must be positive: %1").arg(intervalMs));
    QJsonObject target;
    if (!findCallableTarget(call, run, zizoId, &target))
        return;
    recordCallParams(run, inputs);

    const KorvanZizoMonotonicClock &clock = call.runner.monotonicClock();
    const qint64 startedMs = clock.nowMs();
    qint64 waitedMs = 0;
    qint64 attempts = 0;
    bool timedOut = false;
    QJsonObject matchedOutputs;
    CallOutputs attemptOutputs;
    for (;;) {
        if (call.runner.isStopRequested()) {
            stopBeforeCall(call, run);
            break;
        }
        const KorvanZizoRunResult nested = runNestedCall(call, run, target, inputs);
        ++attempts;
        attemptOutputs.append(nested.outputs);
        if (nested.stopped) {
            call.result.stopped = true;
            run.fail(nestedErrorOr(nested, kStoppedByUser));
            break;
        }
        const bool reachedTarget = nested.success == (targetStatus == QLatin1String("success"));
        if (reachedTarget) {
            matchedOutputs = nested.outputs;
            if (nested.endAutomationRequested)
                endAutomationFromNested(call, run);
            run.succeed();
            break;
        }
        if (nested.endAutomationRequested) {
            endAutomationFromNested(call, run);
            run.fail(nestedErrorOr(
                nested, QStringLiteral("zizo.until child flow ended automation without reaching target status %1: %2")
                            .arg(targetStatus, zizoId)));
            break;
        }
        if (maxAttempts >= 1 && attempts >= maxAttempts) {
            run.fail(QStringLiteral("zizo.until reached maxAttempts %1: %2").arg(maxAttempts).arg(zizoId));
            break;
        }
        // Gives up before a pause that would end past the limit; a running
        // nested call is never cut short. Compared without adding, so a huge
        // interval cannot wrap.
        const qint64 spentMs = std::max(waitedMs, std::max<qint64>(0, clock.nowMs() - startedMs));
        if (timeoutMs > 0 && intervalMs > timeoutMs - spentMs) {
            timedOut = true;
            run.fail(QStringLiteral("zizo.until timed out after %1 ms: %2").arg(timeoutMs).arg(zizoId));
            break;
        }
        if (call.runner.sleepExecutor()) {
            call.runner.sleepExecutor()(intervalMs);
        } else if (!call.runner.waitWithStopChecks(intervalMs)) {
            stopBeforeCall(call, run);
            break;
        }
        waitedMs = addDurations(waitedMs, intervalMs);
    }
    run.step.actionData = QJsonObject{{QStringLiteral("zizoId"), zizoId},
                                      {QStringLiteral("targetStatus"), targetStatus},
                                      {QStringLiteral("timeoutMs"), double(timeoutMs)},
                                      {QStringLiteral("intervalMs"), double(intervalMs)},
                                      {QStringLiteral("maxAttempts"), maxAttempts},
                                      {QStringLiteral("attempts"), double(attempts)},
                                      {QStringLiteral("timedOut"), timedOut},
                                      {QStringLiteral("outputs"), matchedOutputs},
                                      {QStringLiteral("attemptOutputs"), attemptOutputs.toArray()}};
}

void runZizoForEach(KorvanZizoFlowCall &call, KorvanZizoNodeRun &run)
{
    const QString zizoId = readZizoId(run);
    run.step.actionSummary = QStringLiteral("zizoId=%1").arg(zizoId);
    QJsonValue source;
    QString error;
    if (!resolveValueOperand(run.params.value(QStringLiteral("array")), call.result.nodeOutputs, &source, &error))
        return run.fail(error);
    if (!source.isArray())
        return run.fail(QStringLiteral("zizo.forEach source is not an array"));
    QJsonObject inputs;
    if (!resolveCallInputs(run.params, call.result.nodeOutputs, &inputs, &error))
        return run.fail(error);
    QJsonObject target;
    if (!findCallableTarget(call, run, zizoId, &target))
        return;

    const QJsonArray items = source.toArray();
    const qsizetype length = items.size();
    LoopCalls loop(target, QStringLiteral("zizo.forEach failed: %1").arg(zizoId));
    run.succeed();
    for (qsizetype i = 0; i < length; ++i) {
        QJsonObject itemInputs = inputs;
        itemInputs.insert(QStringLiteral("item"), items.at(i));
        itemInputs.insert(QStringLiteral("index"), double(i));
        itemInputs.insert(QStringLiteral("length"), double(length));
        if (!loop.callOnce(call, run, itemInputs))
            break;
    }
    run.step.actionData = QJsonObject{{QStringLiteral("zizoId"), zizoId},
                                      {QStringLiteral("length"), double(length)},
                                      {QStringLiteral("iterations"), loop.iterations},
                                      {QStringLiteral("outputs"), loop.outputs.toArray()}};
}

} // namespace

void addCallNodes(KorvanZizoNodeHandlers &table)
{
    table.insert(QStringLiteral("zizo.run"), runZizoRun);
    table.insert(QStringLiteral("zizo.repeat"), runZizoRepeat);
    table.insert(QStringLiteral("zizo.until"), runZizoUntil);
    table.insert(QStringLiteral("zizo.forEach"), runZizoForEach);
}

bool resolveCallInputs(const QJsonObject &params, const KorvanZizoNodeOutputTable &outputs, QJsonObject *inputs,
                       QString *error)
{
    const QString mode = params.value(QStringLiteral("inputMode")).toString().trimmed();
    if (mode == QLatin1String("object")) {
        QJsonValue resolved;
        if (!resolveValueOperand(params.value(QStringLiteral("inputObject")), outputs, &resolved, error))
            return false;
        if (!resolved.isObject()) {
            *error = QStringLiteral("zizo inputObject must resolve to an object");
            return false;
        }
        *inputs = resolved.toObject();
        return true;
    }
    if (!mode.isEmpty() && mode != QLatin1String("fields")) {
        *error = QStringLiteral("zizo inputMode is invalid: %1").arg(mode);
        return false;
    }
    const QJsonValue fieldsValue = params.value(QStringLiteral("inputs"));
    if (fieldsValue.isUndefined() || fieldsValue.isNull()) {
        *inputs = QJsonObject();
        return true;
    }
    if (!fieldsValue.isObject()) {
        *error = QStringLiteral("zizo inputs must be an object");
        return false;
    }
    const QJsonObject fields = fieldsValue.toObject();
    QJsonObject built;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        const QString name = it.key().trimmed();
        if (name.isEmpty()) {
            *error = QStringLiteral("zizo input name is empty");
            return false;
        }
        if (name.contains(QLatin1Char('.'))) {
            *error = QStringLiteral("zizo input name must not contain dot: %1").arg(name);
            return false;
        }
        QJsonValue value;
        if (!resolveValueOperand(it.value(), outputs, &value, error))
            return false;
        built.insert(name, value);
    }
    *inputs = built;
    return true;
}

QJsonObject callParamsWithInputs(const QJsonObject &params, const QJsonObject &inputs)
{
    QJsonObject copy = params;
    const bool objectMode = params.value(QStringLiteral("inputMode")).toString().trimmed() == QLatin1String("object");
    copy.insert(objectMode ? QStringLiteral("inputObject") : QStringLiteral("inputs"), inputs);
    copy.remove(objectMode ? QStringLiteral("inputs") : QStringLiteral("inputObject"));
    return copy;
}

} // namespace KorvanZizo
