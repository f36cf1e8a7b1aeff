#include "automation/KorvanZizoFlowBoundaryNodes.h"

#include "automation/KorvanZizoInterpreter.h"
#include "automation/KorvanZizoNodeHandlers.h"
#include "automation/KorvanZizoRunner.h"
#include "automation/KorvanZizoValueOperands.h"

#include <QtCore/QJsonArray>
#include <QtCore/QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace KorvanZizo {

namespace {

double memberNumber(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? value.toDouble() : std::numeric_limits<double>::quiet_NaN();
}

bool isUnitRatio(double value)
{
    return std::isfinite(value) && value >= 0.0 && value <= 1.0;
}

bool isRatioRectObject(const QJsonObject &object)
{
    const double x = memberNumber(object, QStringLiteral("x"));
    const double y = memberNumber(object, QStringLiteral("y"));
    const double width = memberNumber(object, QStringLiteral("width"));
    const double height = memberNumber(object, QStringLiteral("height"));
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height) && x >= 0.0
        && y >= 0.0 && width > 0.0 && height > 0.0 && x + width <= 1.0 && y + height <= 1.0;
}

bool hasUnitRatioPoint(const QJsonObject &object)
{
    return isUnitRatio(memberNumber(object, QStringLiteral("x")))
        && isUnitRatio(memberNumber(object, QStringLiteral("y")));
}

void writeFlowIdentity(const KorvanZizoFlowCall &call, QJsonObject &data)
{
    data.insert(QStringLiteral("zizoId"), call.zizoId);
    if (!call.zizoName.isEmpty())
        data.insert(QStringLiteral("zizoName"), call.zizoName);
}

void runZizoInput(KorvanZizoFlowCall &call, KorvanZizoNodeRun &run)
{
    // The step records the input object built so far, not the parameters.
    run.ownInputData = true;
    QJsonObject inputs;
    const auto fail = [&](const QString &text) {
        run.step.inputData = inputs;
        run.fail(text);
    };
    const QJsonValue declared = run.params.value(QStringLiteral("inputs"));
    if (!declared.isObject())
        return fail(QStringLiteral("zizo.input inputs must be an object"));
    const QJsonObject declarations = declared.toObject();
    QStringList names;
    for (auto it = declarations.constBegin(); it != declarations.constEnd(); ++it) {
        const QString name = it.key().trimmed();
        if (name.isEmpty())
            return fail(QStringLiteral("zizo.input input name is empty"));
        if (name.contains(QLatin1Char('.')))
            return fail(QStringLiteral("zizo.input input name must not contain dot: %1").arg(name));
        if (!it.value().isObject())
            return fail(QStringLiteral("zizo.input declaration must be an object: %1").arg(name));
        const QJsonObject declaration = it.value().toObject();
        const QJsonValue typeValue = declaration.value(QStringLiteral("valueType"));
        const QString valueType = typeValue.isString() ? typeValue.toString().trimmed() : QStringLiteral("any");
        const QJsonValue requiredValue = declaration.value(QStringLiteral("required"));
        const bool required = requiredValue.isBool() ? requiredValue.toBool() : true;

        QJsonValue value;
        const auto supplied = call.runInputs.constFind(name);
        if (supplied != call.runInputs.constEnd())
            value = supplied.value();
        else if (required)
            return fail(QStringLiteral("zizo.input missing input: %1").arg(name));
        else if (declaration.contains(QStringLiteral("default")))
            value = declaration.value(QStringLiteral("default"));
        else
            value = defaultValueForType(valueType);
        if (!valueMatchesType(value, valueType))
            return fail(QStringLiteral("zizo.input default/input type mismatch for %1").arg(name));
        inputs.insert(name, value);
        names.append(name);
    }
    run.step.inputData = inputs;
    writeFlowIdentity(call, run.step.actionData);
    run.step.actionData.insert(QStringLiteral("inputs"), inputs);
    run.step.actionSummary = QStringLiteral("inputs=%1").arg(names.join(QLatin1Char(',')));
    run.succeed();
}

// Writes one named value to the flow's output table and to the node's own.
void publishOutput(KorvanZizoFlowCall &call, QJsonObject &written, const QString &name, const QJsonValue &value)
{
    call.result.outputs.insert(name, value);
    written.insert(name, value);
}

bool writeOutputObject(KorvanZizoFlowCall &call, KorvanZizoNodeRun &run, QJsonObject &written)
{
    QJsonValue resolved;
    QString error;
    if (!resolveValueOperand(run.params.value(QStringLiteral("outputObject")), call.result.nodeOutputs, &resolved,
                             &error)) {
        run.fail(error);
        return false;
    }
    if (!resolved.isObject()) {
        run.fail(QStringLiteral("zizo.output outputObject must resolve to an object"));
        return false;
    }
    const QJsonObject object = resolved.toObject();
    if (object.isEmpty()) {
        run.fail(QStringLiteral("zizo.output outputObject must contain at least one field"));
        return false;
    }
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString name = it.key().trimmed();
        if (name.isEmpty() || name.contains(QLatin1Char('.'))) {
            run.fail(QStringLiteral("zizo.output object field name is invalid: %1").arg(name));
            return false;
        }
        publishOutput(call, written, name, it.value());
    }
    return true;
}

bool writeOutputFields(KorvanZizoFlowCall &call, KorvanZizoNodeRun &run, QJsonObject &written)
{
    const QJsonValue mappingsValue = run.params.value(QStringLiteral("outputs"));
    if (!mappingsValue.isObject()) {
        run.fail(QStringLiteral("zizo.output outputs must be an object"));
        return false;
    }
    const QJsonObject mappings = mappingsValue.toObject();
    if (mappings.isEmpty()) {
        run.fail(QStringLiteral("zizo.output outputs must contain at least one mapping"));
        return false;
    }
    for (auto it = mappings.constBegin(); it != mappings.constEnd(); ++it) {
        const QString name = it.key().trimmed();
        QString error;
        if (name.isEmpty())
            error = QStringLiteral("zizo.output mapping name is empty");
        else if (name.contains(QLatin1Char('.')))
            error = QStringLiteral("zizo.output mapping name must not contain dot: %1").arg(name);
        else if (!it.value().isObject())
            error = QStringLiteral("zizo.output mapping must be an object");
        else if (!it.value().toObject().contains(QStringLiteral("value")))
            error = QStringLiteral("zizo.output mapping value is missing: %1").arg(name);
        QJsonValue resolved;
        if (error.isEmpty())
            resolveValueOperand(it.value().toObject().value(QStringLiteral("value")), call.result.nodeOutputs,
                                &resolved, &error);
        if (!error.isEmpty()) {
            run.fail(error);
            return false;
        }
        publishOutput(call, written, name, resolved);
    }
    return true;
}

void runZizoOutput(KorvanZizoFlowCall &call, KorvanZizoNodeRun &run)
{
    writeFlowIdentity(call, run.step.actionData);
    const QString mode = run.params.value(QStringLiteral("outputMode")).toString().trimmed();
    const bool objectMode = mode == QLatin1String("object")
        || (mode.isEmpty() && run.params.contains(QStringLiteral("outputObject"))
            && !run.params.contains(QStringLiteral("outputs")));
    // Names written before a failure stay in the flow's output table.
    QJsonObject written;
    if (!(objectMode ? writeOutputObject(call, run, written) : writeOutputFields(call, run, written)))
        return;
    run.step.actionData.insert(QStringLiteral("outputs"), written);
    run.step.actionSummary = QStringLiteral("outputs=%1").arg(written.keys().join(QLatin1Char(',')));
    run.succeed();
}

void runZizoReturn(KorvanZizoFlowCall &, KorvanZizoNodeRun &run)
{
    const QJsonValue statusValue = run.params.value(QStringLiteral("status"));
    const QString status = statusValue.isString() ? statusValue.toString().trimmed().toLower() : QStringLiteral("success");
    run.step.actionData.insert(QStringLiteral("status"), status);
    run.step.actionSummary = QStringLiteral("status=%1").arg(status);
    if (status == QLatin1String("success")) {
        run.endFlow = true;
        run.succeed();
    } else if (status == QLatin1String("failure")) {
        run.noFailureTransition = true;
        run.fail(QStringLiteral("zizo.return status=failure"));
    } else {
        run.fail(QStringLiteral("zizo.return status must be success or failure: %1").arg(status));
    }
}

void runZizoStop(KorvanZizoFlowCall &call, KorvanZizoNodeRun &run)
{
    call.result.endAutomationRequested = true;
    run.endAutomation = true;
    run.succeed();
}

void runZizoWait(KorvanZizoFlowCall &call, KorvanZizoNodeRun &run)
{
    const qint64 duration = readIntegerParam(run.params, QStringLiteral("durationMs"), 0);
    run.step.durationMs = std::max<qint64>(duration, 0);
    if (call.runner.sleepExecutor()) {
        call.runner.sleepExecutor()(run.step.durationMs);
    } else if (duration > 0 && !call.runner.waitWithStopChecks(duration)) {
        call.result.stopped = true;
        return run.fail(QStringLiteral("Automation stopped by user"));
    }
    run.succeed();
}

} // namespace

void addFlowBoundaryNodes(KorvanZizoNodeHandlers &table)
{
    table.insert(QStringLiteral("zizo.input"), runZizoInput);
    table.insert(QStringLiteral("zizo.output"), runZizoOutput);
    table.insert(QStringLiteral("zizo.return"), runZizoReturn);
    table.insert(QStringLiteral("zizo.stop"), runZizoStop);
    table.insert(QStringLiteral("zizo.wait"), runZizoWait);
}

QJsonValue defaultValueForType(const QString &valueType)
{
    if (valueType == QLatin1String("any"))
        return QJsonValue::Null;
    if (valueType == QLatin1String("bool"))
        return false;
    if (valueType == QLatin1String("string"))
        return QString();
    if (valueType == QLatin1String("number"))
        return 0;
    if (valueType == QLatin1String("object"))
        return QJsonObject();
    if (valueType == QLatin1String("array"))
        return QJsonArray();
    if (valueType == QLatin1String("point"))
        return QJsonObject{{QStringLiteral("x"), 0.5}, {QStringLiteral("y"), 0.5}};
    if (valueType == QLatin1String("rect"))
        return QJsonObject{{QStringLiteral("x"), 0}, {QStringLiteral("y"), 0}, {QStringLiteral("width"), 1},
                           {QStringLiteral("height"), 1}};
    // "pointOrRect" and unknown names: a text, which their test refuses.
    return QString();
}

bool valueMatchesType(const QJsonValue &value, const QString &valueType)
{
    if (valueType == QLatin1String("any"))
        return true;
    if (valueType == QLatin1String("bool"))
        return value.isBool();
    if (valueType == QLatin1String("string"))
        return value.isString();
    if (valueType == QLatin1String("number"))
        return value.isDouble();
    if (valueType == QLatin1String("object"))
        return value.isObject();
    if (valueType == QLatin1String("array"))
        return value.isArray();
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    if (valueType == QLatin1String("point"))
        return !object.contains(QStringLiteral("width")) && !object.contains(QStringLiteral("height"))
            && hasUnitRatioPoint(object);
    if (valueType == QLatin1String("rect"))
        return isRatioRectObject(object);
    if (valueType == QLatin1String("pointOrRect"))
        return hasUnitRatioPoint(object) || isRatioRectObject(object);
    return false;
}

qint64 readIntegerParam(const QJsonObject &params, const QString &key, qint64 fallback)
{
    const QJsonValue value = params.value(key);
    if (!value.isDouble())
        return fallback;
    const double number = std::trunc(value.toDouble());
    if (std::isnan(number))
        return fallback;
    // 2^63 is the first double past the range; casting it or more is undefined.
    constexpr double kLimit = 9223372036854775808.0;
    if (number >= kLimit)
        return std::numeric_limits<qint64>::max();
    if (number < -kLimit)
        return std::numeric_limits<qint64>::min();
    return qint64(number);
}

} // namespace KorvanZizo
