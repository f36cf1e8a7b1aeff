#include "automation/KorvanZizoValueTypeValidation.h"

#include "automation/KorvanZizoFlowReachability.h"
#include "automation/KorvanZizoProfileValidator.h"

#include <QtCore/QStringList>

namespace KorvanZizo {

namespace {

const QString kNodeOutput = QStringLiteral("nodeOutput");

QString textOf(const QJsonObject &object, const QString &key)
{
    return object.value(key).toString();
}

QJsonObject paramsOf(const QJsonObject &node)
{
    return node.value(QStringLiteral("params")).toObject();
}

// The first object of the array member `arrayKey` whose `key` text is `text`.
QJsonObject firstEntryWhere(const QJsonObject &holder, const QString &arrayKey, const QString &key, const QString &text)
{
    const QJsonArray entries = holder.value(arrayKey).toArray();
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        if (textOf(entry, key) == text)
            return entry;
    }
    return {};
}

QJsonObject firstNodeWhere(const QJsonObject &flow, const QString &key, const QString &text)
{
    return firstEntryWhere(flow, QStringLiteral("nodes"), key, text);
}

// Every node of every flow in document order, with their positions.
template<typename Visit>
void forEachNode(const QJsonObject &profile, Visit visit)
{
    const QJsonArray flows = profile.value(QStringLiteral("flows")).toArray();
    for (qsizetype f = 0; f < flows.size(); ++f) {
        const QJsonObject flow = flows.at(f).toObject();
        const QJsonArray nodes = flow.value(QStringLiteral("nodes")).toArray();
        for (qsizetype n = 0; n < nodes.size(); ++n)
            visit(f, flow, n, nodes.at(n).toObject());
    }
}

// The boundary caller check lets an undeclared side pass.
bool lenientAccepts(const QString &expected, const QString &actual)
{
    return expected.isEmpty() || actual.isEmpty() || valueTypeAccepts(expected, actual);
}

QJsonValue valueAtParamPath(const QJsonObject &node, const QString &paramPath)
{
    QJsonValue current = node;
    const QStringList steps = paramPath.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (const QString &step : steps) {
        if (!current.isObject())
            return {};
        current = current.toObject().value(step);
    }
    return current;
}

QString nodePath(qsizetype flow, qsizetype node)
{
    return QStringLiteral("profile.flows[%1].nodes[%2]").arg(flow).arg(node);
}

void appendOutputDeclarationIssues(const QJsonObject &profile, const QJsonObject &schema, QJsonArray *issues)
{
    forEachNode(profile, [&](qsizetype f, const QJsonObject &flow, qsizetype n, const QJsonObject &node) {
        const QJsonObject params = paramsOf(node);
        if (textOf(node, QStringLiteral("type")) != QLatin1String("zizo.output")
            || textOf(params, QStringLiteral("outputMode")) != QLatin1String("fields"))
            return;
        const QJsonObject outputs = params.value(QStringLiteral("outputs")).toObject();
        for (auto it = outputs.constBegin(); it != outputs.constEnd(); ++it) {
            const QJsonObject entry = it.value().toObject();
            const QJsonObject operand = entry.value(QStringLiteral("value")).toObject();
            if (textOf(operand, QStringLiteral("source")) != kNodeOutput)
                continue;
            const QString sourceNodeId = textOf(operand, QStringLiteral("nodeId"));
            const QString sourcePath = textOf(operand, QStringLiteral("path"));
            const QString resolved = resolvedNodeOutputValueType(profile, flow, sourceNodeId, sourcePath, schema);
            if (resolved.isEmpty())
                continue;
            const QString declared = textOf(entry, QStringLiteral("valueType"));
            const QString operandType = textOf(operand, QStringLiteral("valueType"));
            if (!declared.isEmpty() && !operandType.isEmpty() && valueTypeAccepts(resolved, declared)
                && valueTypeAccepts(resolved, operandType))
                continue;
            const QString missing = QStringLiteral("<missing>");
            QString actual;
            if (declared.isEmpty())
                actual = missing;
            else if (!valueTypeAccepts(resolved, declared))
                actual = declared;
            else
                actual = operandType.isEmpty() ? missing : operandType;
            appendNodeOutputTypeIssue(issues,
                                      nodePath(f, n) + QStringLiteral(".params.outputs.%1.valueType").arg(it.key()),
                                      resolved, actual, textOf(flow, QStringLiteral("id")),
                                      textOf(node, QStringLiteral("id")), sourceNodeId, sourcePath);
        }
    });
}

void appendNodeInputIssues(const QJsonObject &profile, const QJsonObject &schema, QJsonArray *issues)
{
    forEachNode(profile, [&](qsizetype f, const QJsonObject &flow, qsizetype n, const QJsonObject &node) {
        const QJsonObject schemaNode = schemaNodeByType(schema, textOf(node, QStringLiteral("type")));
        const QJsonArray inputs = schemaNode.value(QStringLiteral("inputs")).toArray();
        for (const QJsonValue &inputValue : inputs) {
            const QJsonObject input = inputValue.toObject();
            if (!input.value(QStringLiteral("acceptedSources")).toArray().contains(kNodeOutput))
                continue;
            const QString paramPath = textOf(input, QStringLiteral("paramPath"));
            const QJsonObject reference = valueAtParamPath(node, paramPath).toObject();
            if (reference.isEmpty())
                continue;
            if (reference.contains(QStringLiteral("source"))
                && textOf(reference, QStringLiteral("source")) != kNodeOutput)
                continue;
            const QString sourceNodeId = textOf(reference, QStringLiteral("nodeId"));
            const QString sourcePath = textOf(reference, QStringLiteral("path"));
            if (sourceNodeId.isEmpty() || sourcePath.isEmpty())
                continue;
            const QString resolved = resolvedNodeOutputValueType(profile, flow, sourceNodeId, sourcePath, schema);
            const QString expected = textOf(input, QStringLiteral("valueType"));
            if (resolved.isEmpty() || expected.isEmpty() || valueTypeAccepts(expected, resolved))
                continue;
            appendNodeOutputTypeIssue(issues, nodePath(f, n) + QLatin1Char('.') + paramPath, expected, resolved,
                                      textOf(flow, QStringLiteral("id")), textOf(node, QStringLiteral("id")),
                                      sourceNodeId, sourcePath);
        }
    });
}

void appendBoundaryInputIssues(const QJsonObject &params, const QStringList &allowed, const QString &fieldPrefix,
                               const QJsonObject &context, QJsonArray *issues)
{
    const QJsonObject inputs = params.value(QStringLiteral("inputs")).toObject();
    for (auto it = inputs.constBegin(); it != inputs.constEnd(); ++it) {
        const QString valueType = textOf(it.value().toObject(), QStringLiteral("valueType"));
        if (allowed.contains(valueType))
            continue;
        issues->append(validationIssue(fieldPrefix + it.key() + QStringLiteral(".valueType"),
                                       QStringLiteral("unsupported Zizo boundary valueType: %1").arg(valueType),
                                       valueType, {}, QStringLiteral("zizoInput.unsupportedValueType"), context));
    }
}

void appendCallInputIssues(const QJsonObject &profile, const QJsonObject &flow, const QJsonObject &node,
                           const QJsonObject &schema, const QString &fieldPrefix, QJsonArray *issues)
{
    const QJsonObject params = paramsOf(node);
    const QJsonValue inputMode = params.value(QStringLiteral("inputMode"));
    const QString mode = inputMode.isUndefined() ? QStringLiteral("object") : inputMode.toString();
    if (mode != QLatin1String("fields") && textOf(node, QStringLiteral("type")) != QLatin1String("zizo.forEach"))
        return;
    const QString childZizoId = textOf(params, QStringLiteral("zizoId"));
    const QJsonObject childEntry =
        firstNodeWhere(zizoById(profile, childZizoId), QStringLiteral("type"), QStringLiteral("zizo.input"));
    const QJsonObject declarations = paramsOf(childEntry).value(QStringLiteral("inputs")).toObject();
    const QJsonObject inputs = params.value(QStringLiteral("inputs")).toObject();
    for (auto it = inputs.constBegin(); it != inputs.constEnd(); ++it) {
        const QJsonObject declaration = declarations.value(it.key()).toObject();
        if (declaration.isEmpty())
            continue;
        const QJsonObject entry = it.value().toObject();
        const QString expected = textOf(declaration, QStringLiteral("valueType"));
        const QString declared = textOf(entry, QStringLiteral("valueType"));
        QString actual = declared;
        if (textOf(entry, QStringLiteral("source")) == kNodeOutput) {
            const QString resolved = resolvedNodeOutputValueType(profile, flow, textOf(entry, QStringLiteral("nodeId")),
                                                                 textOf(entry, QStringLiteral("path")), schema);
            if (!resolved.isEmpty())
                actual = resolved;
        }
        if (lenientAccepts(expected, actual) && lenientAccepts(expected, declared))
            continue;
        const QJsonObject context{{QStringLiteral("zizoId"), textOf(flow, QStringLiteral("id"))},
                                  {QStringLiteral("nodeId"), textOf(node, QStringLiteral("id"))},
                                  {QStringLiteral("childZizoId"), childZizoId},
                                  {QStringLiteral("inputName"), it.key()},
                                  {QStringLiteral("actualType"), actual},
                                  {QStringLiteral("expectedType"), expected}};
        issues->append(validationIssue(
            fieldPrefix + it.key() + QStringLiteral(".valueType"),
            QStringLiteral("Zizo input type %1 is incompatible with child declaration %2").arg(actual, expected), actual,
            expected, QStringLiteral("zizoInput.typeMismatch"), context));
    }
}

} // namespace

bool valueTypeAccepts(const QString &expected, const QString &actual)
{
    if (expected == QLatin1String("any"))
        return true;
    if (expected == QLatin1String("pointOrRect"))
        return actual == QLatin1String("point") || actual == QLatin1String("rect");
    return expected == actual;
}

QJsonObject zizoById(const QJsonObject &profile, const QString &zizoId)
{
    return firstEntryWhere(profile, QStringLiteral("flows"), QStringLiteral("id"), zizoId);
}

QJsonObject schemaNodeByType(const QJsonObject &schema, const QString &nodeType)
{
    return firstEntryWhere(schema, QStringLiteral("nodeTypes"), QStringLiteral("nodeType"), nodeType);
}

QString resolvedNodeOutputValueType(const QJsonObject &profile, const QJsonObject &flow, const QString &nodeId,
                                    const QString &path, const QJsonObject &schema)
{
    const QJsonObject node = firstNodeWhere(flow, QStringLiteral("id"), nodeId);
    if (node.isEmpty())
        return {};
    const QString type = textOf(node, QStringLiteral("type"));
    const QJsonArray definitions = schemaNodeByType(schema, type).value(QStringLiteral("outputDefinitions")).toArray();
    for (const QJsonValue &value : definitions) {
        const QJsonObject definition = value.toObject();
        if (textOf(definition, QStringLiteral("path")) != path)
            continue;
        const QString valueType = textOf(definition, QStringLiteral("valueType"));
        if (!valueType.isEmpty())
            return valueType;
        break;
    }
    const QString prefix = QStringLiteral("data.outputs.");
    if ((type != QLatin1String("zizo.run") && type != QLatin1String("zizo.until")) || !path.startsWith(prefix))
        return {};
    // The field name is the whole rest of the path, dots included.
    const QString field = path.mid(prefix.size());
    const QJsonObject child = zizoById(profile, textOf(paramsOf(node), QStringLiteral("zizoId")));
    const QJsonArray childNodes = child.value(QStringLiteral("nodes")).toArray();
    for (const QJsonValue &value : childNodes) {
        const QJsonObject childNode = value.toObject();
        const QJsonObject params = paramsOf(childNode);
        if (textOf(childNode, QStringLiteral("type")) != QLatin1String("zizo.output")
            || textOf(params, QStringLiteral("outputMode")) != QLatin1String("fields"))
            continue;
        const QString declared =
            textOf(params.value(QStringLiteral("outputs")).toObject().value(field).toObject(),
                   QStringLiteral("valueType"))
                .trimmed();
        if (!declared.isEmpty())
            return declared;
    }
    return {};
}

void appendNodeOutputTypeIssue(QJsonArray *issues, const QString &fieldPath, const QString &expectedType,
                               const QString &actualType, const QString &zizoId, const QString &nodeId,
                               const QString &sourceNodeId, const QString &sourcePath)
{
    if (!issues)
        return;
    const QJsonObject context{
        {QStringLiteral("zizoId"), zizoId},
        {QStringLiteral("nodeId"), nodeId},
        {QStringLiteral("sourceNodeId"), sourceNodeId},
        {QStringLiteral("sourcePath"), sourcePath},
        {QStringLiteral("actualType"), actualType},
        {QStringLiteral("expectedType"), expectedType},
        {QStringLiteral("suggestedAction"),
         QStringLiteral("Preserve the referenced node output valueType across the operand and zizo.output "
                        "declaration.")}};
    issues->append(validationIssue(
        fieldPath, QStringLiteral("node output type %1 is incompatible with expected type %2").arg(actualType, expectedType),
        actualType, expectedType, QStringLiteral("nodeOutput.typeMismatch"), context));
}

void appendNodeValueTypeValidationIssues(const QJsonObject &profile, const QJsonObject &schema, QJsonArray *issues)
{
    if (!issues || schema.value(QStringLiteral("nodeTypes")).toArray().isEmpty())
        return;
    appendOutputDeclarationIssues(profile, schema, issues);
    appendNodeInputIssues(profile, schema, issues);
    appendZizoBoundaryTypeValidationIssues(profile, schema, issues);
}

void appendZizoBoundaryTypeValidationIssues(const QJsonObject &profile, const QJsonObject &schema,
                                            QJsonArray *issues)
{
    if (!issues)
        return;
    QStringList allowed;
    const QJsonArray boundary = schema.value(QStringLiteral("zizoBoundaryValueTypes")).toArray();
    for (const QJsonValue &value : boundary)
        allowed.append(value.toString());
    if (allowed.isEmpty())
        return;
    forEachNode(profile, [&](qsizetype f, const QJsonObject &flow, qsizetype n, const QJsonObject &node) {
        const QString type = textOf(node, QStringLiteral("type"));
        const QString inputsPrefix = nodePath(f, n) + QStringLiteral(".params.inputs.");
        if (type == QLatin1String("zizo.input")) {
            const QJsonObject context{{QStringLiteral("zizoId"), textOf(flow, QStringLiteral("id"))},
                                      {QStringLiteral("nodeId"), textOf(node, QStringLiteral("id"))}};
            appendBoundaryInputIssues(paramsOf(node), allowed, inputsPrefix, context, issues);
        } else if (isZizoFlowCallType(type)) {
            appendCallInputIssues(profile, flow, node, schema, inputsPrefix, issues);
        }
    });
}

} // namespace KorvanZizo
