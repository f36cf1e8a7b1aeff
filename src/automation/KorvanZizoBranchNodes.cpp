#include "automation/KorvanZizoBranchNodes.h"

#include "automation/KorvanZizoInterpreter.h"
#include "automation/KorvanZizoNodeHandlers.h"
#include "automation/KorvanZizoValueOperands.h"
#include "automation/KorvanZizoValueText.h"

#include <QtCore/QLocale>

#include <cmath>

namespace KorvanZizo {

namespace {

const QString kNodeOutputSource = QStringLiteral("nodeOutput");
const QString kDataInfix = QStringLiteral(".data.");

QString operandSource(const QJsonObject &operand)
{
    return operand.value(QStringLiteral("source")).toString(QStringLiteral("literal")).trimmed();
}

// A plain (non-operand) value as branch text: numbers in their shortest
// round-trip form; null, arrays and objects as empty text.
QString plainText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        break;
    }
    return {};
}

bool isReferenceText(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1String("${")) && trimmed.endsWith(QLatin1Char('}'));
}

bool referencedText(const QString &nodeId, const QString &path, const KorvanZizoNodeOutputTable &outputs,
                    QString *text, QString *error)
{
    if (nodeId.isEmpty() || path.isEmpty()) {
        *error = QStringLiteral("Branch nodeOutput operand must contain nodeId and path");
        return false;
    }
    const KorvanZizoNodeOutput output = lookupNodeOutput(outputs, nodeId);
    if (output.nodeId.isEmpty()) {
        *error = QStringLiteral("Referenced node output is missing: %1").arg(nodeId);
        return false;
    }
    if (!isNodeOutputUsable(output)) {
        *error = QStringLiteral("Referenced node output is not usable: %1").arg(nodeId);
        return false;
    }
    QJsonValue value;
    if (!readPositionPath(output, path, &value, error))
        return false;
    *text = jsonValueText(value);
    return true;
}

void chooseBranch(KorvanZizoNodeRun &run, bool result)
{
    run.nextNodeId = transitionTarget(run.node, result ? QStringLiteral("true") : QStringLiteral("false"));
}

void runBranch(KorvanZizoFlowCall &call, KorvanZizoNodeRun &run)
{
    bool result = false;
    QString error;
    if (!evaluateBranchCondition(run.params.value(QStringLiteral("condition")), call.result.nodeOutputs, &result,
                                 &error))
        return run.fail(error);
    run.step.actionData.insert(QStringLiteral("branch"), result);
    run.step.actionSummary = result ? QStringLiteral("branch=true") : QStringLiteral("branch=false");
    chooseBranch(run, result);
    run.succeed();
}

void runCompare(KorvanZizoFlowCall &call, KorvanZizoNodeRun &run)
{
    // Whatever goes wrong here ends the flow; a failure transition is not taken.
    const auto fail = [&run](const QString &text) {
        run.noFailureTransition = true;
        run.fail(text);
    };
    QJsonValue left;
    QJsonValue right;
    QString error;
    if (!resolveValueOperand(run.params.value(QStringLiteral("left")), call.result.nodeOutputs, &left, &error)
        || !resolveValueOperand(run.params.value(QStringLiteral("right")), call.result.nodeOutputs, &right, &error))
        return fail(error);
    if (!left.isDouble() || !right.isDouble() || !std::isfinite(left.toDouble()) || !std::isfinite(right.toDouble()))
        return fail(QStringLiteral("data.compare requires finite numeric left/right values"));
    const double a = left.toDouble();
    const double b = right.toDouble();
    const QString op = run.params.value(QStringLiteral("operator")).toString();
    bool result = false;
    if (op == QLatin1String("=="))
        result = a == b;
    else if (op == QLatin1String("!="))
        result = a != b;
    else if (op == QLatin1String(">"))
        result = a > b;
    else if (op == QLatin1String("<"))
        result = a < b;
    else if (op == QLatin1String(">="))
        result = a >= b;
    else if (op == QLatin1String("<="))
        result = a <= b;
    else
        return fail(QStringLiteral("data.compare requires operator ==, !=, >, <, >=, or <="));
    run.step.actionData = QJsonObject{
        {QStringLiteral("result"), result}, {QStringLiteral("less"), a < b},       {QStringLiteral("equal"), a == b},
        {QStringLiteral("greater"), a > b}, {QStringLiteral("left"), left},        {QStringLiteral("right"), right},
        {QStringLiteral("valueType"), QStringLiteral("number")},
    };
    run.step.actionSummary = result ? QStringLiteral("result=true") : QStringLiteral("result=false");
    chooseBranch(run, result);
    run.succeed();
}

// The variable name of a var.* node; empty fails the node with "<type> name is empty".
bool readVariableName(KorvanZizoNodeRun &run, QString *name)
{
    *name = run.params.value(QStringLiteral("name")).toString().trimmed();
    if (name->isEmpty()) {
        run.fail(QStringLiteral("%1 name is empty").arg(run.nodeType));
        return false;
    }
    run.step.variableName = *name;
    return true;
}

void runSet(KorvanZizoFlowCall &call, KorvanZizoNodeRun &run)
{
    QString name;
    if (!readVariableName(run, &name))
        return;
    QJsonValue value;
    QString error;
    if (!resolveValueOperand(run.params.value(QStringLiteral("value")), call.result.nodeOutputs, &value, &error))
        return run.fail(error);
    // An undefined value (no "value" at all) removes the variable.
    if (value.isUndefined())
        call.variables.remove(name);
    else
        call.variables.insert(name, value);
    run.step.variableValue = value;
    run.step.actionData.insert(QStringLiteral("name"), name);
    run.step.actionData.insert(QStringLiteral("value"), value);
    run.step.actionSummary = QStringLiteral("name=%1 value=%2").arg(name, jsonValueText(value));
    run.succeed();
}

void runGet(KorvanZizoFlowCall &call, KorvanZizoNodeRun &run)
{
    QString name;
    if (!readVariableName(run, &name))
        return;
    const auto stored = call.variables.constFind(name);
    const bool exists = stored != call.variables.constEnd();
    const QJsonValue value = exists ? stored.value() : QJsonValue(QJsonValue::Null);
    run.step.variableValue = value;
    run.step.actionData.insert(QStringLiteral("name"), name);
    run.step.actionData.insert(QStringLiteral("exists"), exists);
    run.step.actionData.insert(QStringLiteral("value"), value);
    run.step.actionSummary =
        QStringLiteral("name=%1 exists=%2").arg(name, exists ? QStringLiteral("true") : QStringLiteral("false"));
    run.succeed();
}

// A number in the printf form %.15g.
QString numberText(double value)
{
    return jsonValueText(QJsonValue(value));
}

void runCounter(KorvanZizoFlowCall &call, KorvanZizoNodeRun &run)
{
    QString name;
    if (!readVariableName(run, &name))
        return;
    const QJsonValue initial = run.params.value(QStringLiteral("initialValue"));
    const bool initialGiven = !initial.isUndefined() && !initial.isNull();
    const auto stored = call.variables.constFind(name);
    const QJsonValue current = stored != call.variables.constEnd() ? stored.value()
                             : initialGiven                          ? initial
                                                                     : QJsonValue(0);
    double currentNumber = 0.0;
    if (!jsonValueNumber(current, &currentNumber))
        return run.fail(QStringLiteral("var.counter current value is not numeric: %1").arg(jsonValueText(current)));

    double delta = 1.0;
    const QJsonValue deltaValue = run.params.value(QStringLiteral("delta"));
    if (!deltaValue.isUndefined() && !deltaValue.isNull() && !jsonValueNumber(deltaValue, &delta))
        return run.fail(QStringLiteral("var.counter delta is not numeric: %1").arg(jsonValueText(deltaValue)));

    const QJsonValue maxValue = run.params.value(QStringLiteral("maxValue"));
    const bool hasMax = !maxValue.isUndefined() && !maxValue.isNull();
    double max = 0.0;
    if (hasMax && !jsonValueNumber(maxValue, &max))
        return run.fail(QStringLiteral("var.counter max value is not numeric: %1").arg(jsonValueText(maxValue)));

    const double next = currentNumber + delta;
    const bool reached = hasMax && delta > 0.0 && next > max;
    const QJsonValue value = reached ? current : QJsonValue(next);
    if (!reached)
        call.variables.insert(name, value);
    run.step.variableValue = value;
    run.step.previousValue = current;
    run.step.delta = delta;
    run.step.actionData = QJsonObject{{QStringLiteral("name"), name},
                                      {QStringLiteral("previousValue"), current},
                                      {QStringLiteral("delta"), delta},
                                      {QStringLiteral("value"), value}};
    if (reached) {
        // A counter used as a loop guard ends its flow, successfully.
        run.step.actionSummary = QStringLiteral("name=%1 value=%2 max=%3 reached")
                                     .arg(name, numberText(currentNumber), numberText(max));
        run.endFlow = true;
    } else {
        run.step.actionSummary = QStringLiteral("name=%1 previous=%2 delta=%3 value=%4")
                                     .arg(name, jsonValueText(current), numberText(delta), numberText(next));
    }
    run.succeed();
}

} // namespace

void addBranchAndVariableNodes(KorvanZizoNodeHandlers &table)
{
    table.insert(QStringLiteral("zizo.branch"), runBranch);
    table.insert(QStringLiteral("data.compare"), runCompare);
    table.insert(QStringLiteral("var.set"), runSet);
    table.insert(QStringLiteral("var.get"), runGet);
    table.insert(QStringLiteral("var.counter"), runCounter);
}

bool resolveBranchOperand(const QJsonValue &operand, const KorvanZizoNodeOutputTable &outputs, QString *text,
                          QString *error)
{
    if (operand.isObject()) {
        const QJsonObject object = operand.toObject();
        const QString source = operandSource(object);
        if (source == kNodeOutputSource)
            return referencedText(object.value(QStringLiteral("nodeId")).toString().trimmed(),
                                  object.value(QStringLiteral("path")).toString().trimmed(), outputs, text, error);
        if (source == QLatin1String("literal")) {
            *text = jsonValueText(object.value(QStringLiteral("value")));
            return true;
        }
        *error = QStringLiteral("Unsupported branch operand source: %1").arg(source);
        return false;
    }
    const QString plain = plainText(operand);
    const QString trimmed = plain.trimmed();
    if (!isReferenceText(trimmed)) {
        *text = plain;
        return true;
    }
    const QString inner = trimmed.mid(2, trimmed.size() - 3).trimmed();
    const qsizetype dataAt = inner.indexOf(kDataInfix);
    if (dataAt < 1) {
        *error = QStringLiteral("Branch output reference must use ${nodeId.data.path}: %1").arg(plain);
        return false;
    }
    const QString nodeId = inner.left(dataAt).trimmed();
    const QString path = QStringLiteral("data.") + inner.mid(dataAt + kDataInfix.size());
    return referencedText(nodeId, path.trimmed(), outputs, text, error);
}

bool evaluateBranchCondition(const QJsonValue &conditionValue, const KorvanZizoNodeOutputTable &outputs, bool *result,
                             QString *error)
{
    const QJsonObject condition = conditionValue.toObject();
    const QString type = condition.value(QStringLiteral("type")).toString(QStringLiteral("compare")).trimmed();
    if (type != QLatin1String("compare")) {
        *error = QStringLiteral("Unsupported branch condition type: %1").arg(type);
        return false;
    }
    const QString op = condition.value(QStringLiteral("operator")).toString(QStringLiteral("==")).trimmed();
    const QJsonValue leftOperand = condition.value(QStringLiteral("left"));
    const bool leftIsReference = leftOperand.isObject()
        ? operandSource(leftOperand.toObject()) == kNodeOutputSource
        : isReferenceText(plainText(leftOperand).trimmed()) && plainText(leftOperand).contains(kDataInfix);
    if (!leftIsReference) {
        *error = QStringLiteral("Branch left operand must reference a node output");
        return false;
    }
    QString left;
    QString right;
    if (!resolveBranchOperand(leftOperand, outputs, &left, error)
        || !resolveBranchOperand(condition.value(QStringLiteral("right")), outputs, &right, error))
        return false;

    double leftNumber = 0.0;
    double rightNumber = 0.0;
    const bool numbers = parseNumberText(left, &leftNumber) && parseNumberText(right, &rightNumber);
    if (op == QLatin1String("==") || op == QLatin1String("!=")) {
        const bool equal = numbers ? nearlyEqual(leftNumber, rightNumber) : left == right;
        *result = op == QLatin1String("==") ? equal : !equal;
        return true;
    }
    if (op == QLatin1String("contains")) {
        *result = left.contains(right);
        return true;
    }
    if (!numbers) {
        *error = QStringLiteral("Branch operator %1 requires numeric left/right values").arg(op);
        return false;
    }
    if (op == QLatin1String(">"))
        *result = leftNumber > rightNumber;
    else if (op == QLatin1String(">="))
        *result = leftNumber >= rightNumber;
    else if (op == QLatin1String("<"))
        *result = leftNumber < rightNumber;
    else if (op == QLatin1String("<="))
        *result = leftNumber <= rightNumber;
    else {
        *error = QStringLiteral("Unsupported branch operator: %1").arg(op);
        return false;
    }
    return true;
}

QString transitionTarget(const QJsonObject &node, const QString &key)
{
    return node.value(QStringLiteral("transitions")).toObject().value(key).toString().trimmed();
}

} // namespace KorvanZizo
