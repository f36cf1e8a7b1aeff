#include "automation/KorvanZizoDataCollectionNodes.h"

#include "automation/KorvanZizoDataValues.h"
#include "automation/KorvanZizoNodeSupport.h"
#include "automation/KorvanZizoValueText.h"

#include <QtCore/QJsonArray>

#include <cmath>
#include <limits>

namespace KorvanZizo {

namespace {

QJsonArray paramList(const KorvanZizoNodeRun &node, const QString &key)
{
    return node.params.value(key).toArray();
}

// Undefined has no place in an array.
QJsonValue arrayElement(const QJsonValue &value)
{
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

bool resolveArrayParam(const KorvanZizoFlowCall &call, KorvanZizoNodeRun &node, QJsonArray *array)
{
    QJsonValue value;
    if (!resolveNodeParam(call, node, QStringLiteral("array"), &value))
        return false;
    if (!value.isArray()) {
        failNode(node, QStringLiteral("%1 source is not an array").arg(node.nodeType));
        return false;
    }
    *array = value.toArray();
    return true;
}

// The "items" and "length" of a node that builds an array.
void succeedWithItems(KorvanZizoNodeRun &node, const QJsonArray &items)
{
    succeedNode(node, QJsonObject{{QStringLiteral("items"), items}, {QStringLiteral("length"), items.size()}},
                QStringLiteral("length=%1").arg(items.size()));
}

enum class IndexCheck { NotNumeric, OutOfRange, Valid };

// The floor of the index value when it is a whole number within [0, maximum].
IndexCheck readIndex(const QJsonValue &value, qint64 maximum, qsizetype *index, QString *text)
{
    *text = jsonValueText(value);
    double number = 0.0;
    if (!parseNumberText(*text, &number))
        return IndexCheck::NotNumeric;
    if (!isWholeNumber(number))
        return IndexCheck::OutOfRange;
    const double floored = std::floor(number);
    if (floored < 0.0 || floored > double(maximum))
        return IndexCheck::OutOfRange;
    *index = qsizetype(floored);
    return IndexCheck::Valid;
}

// Resolves "index" and checks it; rangeText is the node's range message.
bool resolveIndexParam(const KorvanZizoFlowCall &call, KorvanZizoNodeRun &node, qint64 maximum,
                       const QString &rangeText, qsizetype *index)
{
    QJsonValue value;
    if (!resolveNodeParam(call, node, QStringLiteral("index"), &value))
        return false;
    QString text;
    switch (readIndex(value, maximum, index, &text)) {
    case IndexCheck::NotNumeric:
        failNode(node, QStringLiteral("%1 index is not numeric: %2").arg(node.nodeType, text));
        return false;
    case IndexCheck::OutOfRange:
        failNode(node, rangeText.arg(text));
        return false;
    case IndexCheck::Valid:
        break;
    }
    return true;
}

QString nonNegativeIndexText(const KorvanZizoNodeRun &node)
{
    return node.nodeType + QStringLiteral(" index must be a non-negative integer: %1");
}

constexpr qint64 kAnyIndex = std::numeric_limits<qint32>::max();

void runObject(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node)
{
    QJsonObject object;
    for (const QJsonValue &row : paramList(node, QStringLiteral("fields"))) {
        if (!row.isObject()) {
            failNode(node, QStringLiteral("data.object field must be an object"));
            return;
        }
        const QJsonObject field = row.toObject();
        const QString name = field.value(QStringLiteral("name")).toString().trimmed();
        if (name.isEmpty()) {
            failNode(node, QStringLiteral("data.object field name is empty"));
            return;
        }
        QJsonValue value;
        if (!resolveNodeOperand(call, node, field.value(QStringLiteral("value")), &value))
            return;
        // An undefined value leaves the field out, dropping an earlier one.
        if (value.isUndefined())
            object.remove(name);
        else
            object.insert(name, value);
    }
    succeedNode(node, QJsonObject{{QStringLiteral("value"), object}, {QStringLiteral("fieldCount"), object.size()}},
                QStringLiteral("fields=%1").arg(object.size()));
}

void runArray(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node)
{
    QJsonArray items;
    for (const QJsonValue &entry : paramList(node, QStringLiteral("items"))) {
        QJsonValue value;
        if (!resolveNodeOperand(call, node, entry, &value))
            return;
        items.append(arrayElement(value));
    }
    succeedWithItems(node, items);
}

void runArrayItem(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node)
{
    QJsonArray array;
    qsizetype index = 0;
    if (!resolveArrayParam(call, node, &array)
        || !resolveIndexParam(call, node, kAnyIndex, nonNegativeIndexText(node), &index)) {
        return;
    }
    const bool exists = index < array.size();
    QJsonObject data{{QStringLiteral("exists"), exists},
                     {QStringLiteral("index"), double(index)},
                     {QStringLiteral("length"), array.size()}};
    if (exists)
        data.insert(QStringLiteral("item"), array.at(index));
    succeedNode(node, data,
                QStringLiteral("index=%1 length=%2 exists=%3").arg(index).arg(array.size()).arg(boolText(exists)));
}

void runArrayAppend(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node)
{
    QJsonArray array;
    QJsonValue item;
    if (!resolveArrayParam(call, node, &array) || !resolveNodeParam(call, node, QStringLiteral("item"), &item))
        return;
    array.append(arrayElement(item));
    succeedWithItems(node, array);
}

void runArrayInsert(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node)
{
    QJsonArray array;
    qsizetype index = 0;
    if (!resolveArrayParam(call, node, &array))
        return;
    if (!resolveIndexParam(call, node, array.size(),
                           QStringLiteral("data.arrayInsert index must be an integer from 0 to length: %1"), &index)) {
        return;
    }
    // The item is looked at only once the index is known to be good.
    QJsonValue item;
    if (!resolveNodeParam(call, node, QStringLiteral("item"), &item))
        return;
    array.insert(index, arrayElement(item));
    succeedNode(node,
                QJsonObject{{QStringLiteral("items"), array},
                            {QStringLiteral("length"), array.size()},
                            {QStringLiteral("index"), double(index)}},
                QStringLiteral("index=%1 length=%2").arg(index).arg(array.size()));
}

void runArrayRemove(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node)
{
    QJsonArray array;
    qsizetype index = 0;
    if (!resolveArrayParam(call, node, &array)
        || !resolveIndexParam(call, node, kAnyIndex, nonNegativeIndexText(node), &index)) {
        return;
    }
    const bool exists = index < array.size();
    QJsonObject data{{QStringLiteral("index"), double(index)}, {QStringLiteral("exists"), exists}};
    if (exists)
        data.insert(QStringLiteral("removed"), array.takeAt(index));
    data.insert(QStringLiteral("items"), array);
    data.insert(QStringLiteral("length"), array.size());
    succeedNode(node, data,
                QStringLiteral("index=%1 length=%2 exists=%3").arg(index).arg(array.size()).arg(boolText(exists)));
}

void runMerge(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node)
{
    QJsonObject merged;
    for (const QJsonValue &entry : paramList(node, QStringLiteral("objects"))) {
        QJsonValue value;
        if (!resolveNodeOperand(call, node, entry, &value))
            return;
        if (!value.isObject()) {
            failNode(node, QStringLiteral("data.merge source is not an object"));
            return;
        }
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            merged.insert(it.key(), it.value());
    }
    succeedNode(node, QJsonObject{{QStringLiteral("value"), merged}, {QStringLiteral("fieldCount"), merged.size()}},
                QStringLiteral("fields=%1").arg(merged.size()));
}

void runContains(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node)
{
    QJsonValue source;
    QJsonValue search;
    if (!resolveNodeParam(call, node, QStringLiteral("value"), &source)
        || !resolveNodeParam(call, node, QStringLiteral("search"), &search)) {
        return;
    }
    qsizetype index = -1;
    if (source.isString()) {
        index = source.toString().indexOf(jsonValueText(search));
    } else if (source.isArray()) {
        const QJsonArray array = source.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (valuesLooselyEqual(array.at(i), search)) {
                index = i;
                break;
            }
        }
    } else {
        failNode(node, QStringLiteral("data.contains source must be a string or array, got %1").arg(jsonKindName(source)));
        return;
    }
    const bool found = index >= 0;
    const QString kind = jsonKindName(source);
    succeedNode(node,
                QJsonObject{{QStringLiteral("found"), found},
                            {QStringLiteral("index"), double(index)},
                            {QStringLiteral("value"), source},
                            {QStringLiteral("search"), search},
                            {QStringLiteral("kind"), kind}},
                QStringLiteral("kind=%1 found=%2 index=%3 search=%4")
                    .arg(kind, boolText(found))
                    .arg(index)
                    .arg(summaryValueText(search)));
}

void runPick(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node)
{
    QJsonValue source;
    if (!resolveNodeParam(call, node, QStringLiteral("value"), &source))
        return;
    const QString path = node.params.value(QStringLiteral("path")).toString().trimmed();
    if (!source.isObject()) {
        failNode(node, QStringLiteral("data.pick source is not an object"));
        return;
    }
    if (path == QLatin1String("$")) {
        failNode(node, QStringLiteral("data.pick path must name one field"));
        return;
    }
    if (path.isEmpty()) {
        failNode(node, QStringLiteral("data.pick requires path"));
        return;
    }
    QJsonValue value;
    const bool exists = readRelativePath(source, path, &value);
    QJsonObject data{{QStringLiteral("exists"), exists}, {QStringLiteral("path"), path}};
    if (exists)
        data.insert(QStringLiteral("value"), value);
    succeedNode(node, data, QStringLiteral("path=%1 exists=%2").arg(path, boolText(exists)));
}

void runLength(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node)
{
    QJsonValue source;
    if (!resolveNodeParam(call, node, QStringLiteral("value"), &source))
        return;
    qsizetype length = 0;
    if (source.isArray()) {
        length = source.toArray().size();
    } else if (source.isObject()) {
        length = source.toObject().size();
    } else if (source.isString()) {
        length = source.toString().size();
    } else {
        failNode(node, QStringLiteral("data.length source must be an array, object, or string"));
        return;
    }
    const QString kind = jsonKindName(source);
    succeedNode(node, QJsonObject{{QStringLiteral("length"), double(length)}, {QStringLiteral("kind"), kind}},
                QStringLiteral("kind=%1 length=%2").arg(kind).arg(length));
}

} // namespace

void addDataCollectionNodes(KorvanZizoNodeHandlers &table)
{
    table.insert(QStringLiteral("data.object"), runObject);
    table.insert(QStringLiteral("data.array"), runArray);
    table.insert(QStringLiteral("data.arrayItem"), runArrayItem);
    table.insert(QStringLiteral("data.arrayAppend"), runArrayAppend);
    table.insert(QStringLiteral("data.arrayInsert"), runArrayInsert);
    table.insert(QStringLiteral("data.arrayRemove"), runArrayRemove);
    table.insert(QStringLiteral("data.merge"), runMerge);
    table.insert(QStringLiteral("data.contains"), runContains);
    table.insert(QStringLiteral("data.pick"), runPick);
    table.insert(QStringLiteral("data.length"), runLength);
}

} // namespace KorvanZizo
