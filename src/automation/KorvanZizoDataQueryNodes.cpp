#include "automation/KorvanZizoDataQueryNodes.h"

#include "automation/KorvanZizoDataValues.h"
#include "automation/KorvanZizoNodeSupport.h"
#include "automation/KorvanZizoValueText.h"

#include <QtCore/QJsonArray>

#include <algorithm>

namespace KorvanZizo {

namespace {

bool isEmptyValue(const QJsonValue &value)
{
    if (value.isArray())
        return value.toArray().isEmpty();
    if (value.isObject())
        return value.toObject().isEmpty();
    return jsonValueText(value).isEmpty();
}

QString conditionOperator(const QJsonObject &condition)
{
    if (condition.contains(QStringLiteral("operator")))
        return condition.value(QStringLiteral("operator")).toString().trimmed();
    if (condition.contains(QStringLiteral("op")))
        return condition.value(QStringLiteral("op")).toString().trimmed();
    return QStringLiteral("==");
}

QString rowField(const QJsonObject &row)
{
    const QJsonValue field = row.value(QStringLiteral("field"));
    return field.isUndefined() ? QStringLiteral("$") : field.toString().trimmed();
}

// Bottom-up merge sort: a right element moves ahead of a left one only when it
// is strictly less, so equal items keep their order, and every pass finishes
// whatever the comparison answers (orders mixing numbers and texts are not
// transitive).
QJsonArray stableSorted(const QJsonArray &items, const QList<KorvanZizoSortKey> &keys)
{
    QList<QJsonValue> current(items.begin(), items.end());
    QList<QJsonValue> merged(current.size());
    const qsizetype count = current.size();
    for (qsizetype width = 1; width < count; width *= 2) {
        for (qsizetype left = 0; left < count; left += 2 * width) {
            const qsizetype middle = std::min(left + width, count);
            const qsizetype right = std::min(left + 2 * width, count);
            qsizetype i = left, j = middle, out = left;
            while (i < middle && j < right) {
                if (sortKeyLess(keys, current.at(j), current.at(i)))
                    merged[out++] = current.at(j++);
                else
                    merged[out++] = current.at(i++);
            }
            while (i < middle)
                merged[out++] = current.at(i++);
            while (j < right)
                merged[out++] = current.at(j++);
        }
        current.swap(merged);
    }
    QJsonArray sorted;
    for (const QJsonValue &item : std::as_const(current))
        sorted.append(item);
    return sorted;
}

void runFilter(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node)
{
    QJsonValue source;
    if (!resolveNodeParam(call, node, QStringLiteral("array"), &source))
        return;
    if (!source.isArray()) {
        failNode(node, QStringLiteral("data.filter source is not an array"));
        return;
    }
    const QJsonArray items = source.toArray();
    const QJsonArray conditions = node.params.value(QStringLiteral("conditions")).toArray();
    QJsonArray kept;
    for (const QJsonValue &item : items) {
        bool keep = true;
        for (const QJsonValue &condition : conditions) {
            if (!condition.isObject()) {
                failNode(node, QStringLiteral("data.filter condition must be an object"));
                return;
            }
            QString error;
            if (!matchFilterCondition(condition.toObject(), item, call.result.nodeOutputs, &keep, &error)) {
                failNode(node, error);
                return;
            }
            if (!keep)
                break;
        }
        if (keep)
            kept.append(item);
    }
    succeedNode(node,
                QJsonObject{{QStringLiteral("items"), kept},
                            {QStringLiteral("length"), kept.size()},
                            {QStringLiteral("sourceLength"), items.size()}},
                QStringLiteral("length=%1 sourceLength=%2").arg(kept.size()).arg(items.size()));
}

KorvanZizoSortKey sortKeyFromRow(const QJsonObject &row)
{
    KorvanZizoSortKey key;
    key.field = rowField(row);
    const QJsonValue direction = row.value(QStringLiteral("direction"));
    key.descending = direction.toString().trimmed() == QLatin1String("desc");
    return key;
}

void runSort(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node)
{
    QJsonValue source;
    if (!resolveNodeParam(call, node, QStringLiteral("array"), &source))
        return;
    if (!source.isArray()) {
        failNode(node, QStringLiteral("data.sort source is not an array"));
        return;
    }
    const QJsonArray rows = node.params.value(QStringLiteral("keys")).toArray();
    const QString field = node.params.value(QStringLiteral("field")).toString().trimmed();
    if (rows.isEmpty() && field.isEmpty()) {
        failNode(node, QStringLiteral("data.sort requires keys or field"));
        return;
    }
    // "valueType" is accepted but does not change the order.
    QList<KorvanZizoSortKey> keys;
    if (rows.isEmpty()) {
        keys.append(sortKeyFromRow(node.params));
    } else {
        for (const QJsonValue &row : rows)
            keys.append(sortKeyFromRow(row.toObject()));
    }
    const QJsonArray sorted = stableSorted(source.toArray(), keys);
    succeedNode(node, QJsonObject{{QStringLiteral("items"), sorted}, {QStringLiteral("length"), sorted.size()}},
                QStringLiteral("length=%1").arg(sorted.size()));
}

} // namespace

bool matchFilterCondition(const QJsonObject &condition, const QJsonValue &item,
                          const KorvanZizoNodeOutputTable &outputs, bool *matched, QString *error)
{
    const QString op = conditionOperator(condition);
    QJsonValue field;
    const bool exists = readRelativePath(item, rowField(condition), &field);
    if (op == QLatin1String("notExists")) {
        *matched = !exists;
        return true;
    }
    if (op == QLatin1String("exists") || !exists) {
        *matched = exists;
        return true;
    }
    if (op == QLatin1String("isEmpty") || op == QLatin1String("isNotEmpty")) {
        *matched = isEmptyValue(field) == (op == QLatin1String("isEmpty"));
        return true;
    }
    QJsonValue value;
    if (!resolveValueOperand(condition.value(QStringLiteral("value")), outputs, &value, error))
        return false;
    if (op == QLatin1String("==") || op == QLatin1String("equals")) {
        *matched = valuesLooselyEqual(field, value);
        return true;
    }
    if (op == QLatin1String("!=") || op == QLatin1String("notEquals")) {
        *matched = !valuesLooselyEqual(field, value);
        return true;
    }
    const QString fieldText = jsonValueText(field);
    const QString valueText = jsonValueText(value);
    if (op == QLatin1String("contains") || op == QLatin1String("notContains")) {
        *matched = fieldText.contains(valueText) == (op == QLatin1String("contains"));
        return true;
    }
    if (op == QLatin1String("startsWith")) {
        *matched = fieldText.startsWith(valueText);
        return true;
    }
    if (op == QLatin1String("endsWith")) {
        *matched = fieldText.endsWith(valueText);
        return true;
    }
    double left = 0.0;
    double right = 0.0;
    if (!parseNumberText(fieldText, &left) || !parseNumberText(valueText, &right)) {
        if (error)
            *error = QStringLiteral("data.filter operator %1 requires numeric values").arg(op);
        return false;
    }
    if (op == QLatin1String(">"))
        *matched = left > right;
    else if (op == QLatin1String(">="))
        *matched = left >= right;
    else if (op == QLatin1String("<"))
        *matched = left < right;
    else if (op == QLatin1String("<="))
        *matched = left <= right;
    else {
        if (error)
            *error = QStringLiteral("Unsupported data.filter operator: %1").arg(op);
        return false;
    }
    return true;
}

bool sortKeyLess(const QList<KorvanZizoSortKey> &keys, const QJsonValue &a, const QJsonValue &b)
{
    for (const KorvanZizoSortKey &key : keys) {
        QJsonValue fieldA;
        QJsonValue fieldB;
        const bool hasA = readRelativePath(a, key.field, &fieldA);
        const bool hasB = readRelativePath(b, key.field, &fieldB);
        if (hasA != hasB)
            return key.descending ? hasA : hasB;
        if (!hasA)
            continue;
        const QString textA = jsonValueText(fieldA);
        const QString textB = jsonValueText(fieldB);
        double numberA = 0.0;
        double numberB = 0.0;
        int order = 0;
        if (parseNumberText(textA, &numberA) && parseNumberText(textB, &numberB))
            order = numberA < numberB ? -1 : (numberB < numberA ? 1 : 0);
        else
            order = textA.compare(textB, Qt::CaseSensitive);
        if (order == 0)
            continue;
        return key.descending ? order > 0 : order < 0;
    }
    return false;
}

void addDataQueryNodes(KorvanZizoNodeHandlers &table)
{
    table.insert(QStringLiteral("data.filter"), runFilter);
    table.insert(QStringLiteral("data.sort"), runSort);
}

} // namespace KorvanZizo
