#include "automation/KorvanZizoDataTextNodes.h"

#include "automation/KorvanZizoDataValues.h"
#include "automation/KorvanZizoNodeSupport.h"
#include "automation/KorvanZizoValueText.h"

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <cmath>

namespace KorvanZizo {

namespace {

void setError(QString *slot, const QString &text)
{
    if (slot)
        *slot = text;
}

// Untrimmed text of a key; absent or not text is empty.
QString rawText(const QJsonObject &object, const QString &key)
{
    return object.value(key).toString();
}

bool isTemplateName(QStringView name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const bool allowed = (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || c == QLatin1Char('_');
        if (!allowed)
            return false;
    }
    return true;
}

// The current text of a data.text run and the flag of its last extraction.
struct TextState
{
    QString text;
    bool matched = true;
};

bool compilePattern(const QString &pattern, const QString &errorPrefix, QRegularExpression *expression,
                    QString *error)
{
    *expression = QRegularExpression(pattern);
    if (expression->isValid())
        return true;
    *error = errorPrefix + expression->errorString();
    return false;
}

bool applyReplace(const QJsonObject &operation, TextState &state, QString *error)
{
    const QString pattern = rawText(operation, QStringLiteral("pattern"));
    const QString replacement = rawText(operation, QStringLiteral("replacement"));
    if (operation.value(QStringLiteral("regex")).toBool(false)) {
        QRegularExpression expression;
        if (!compilePattern(pattern, QStringLiteral("data.text replace regex is invalid: "), &expression, error))
            return false;
        state.text.replace(expression, replacement);
    } else if (!pattern.isEmpty()) {
        // An empty pattern has no occurrence to replace.
        state.text.replace(pattern, replacement, Qt::CaseSensitive);
    }
    return true;
}

bool applyDelimiterSplit(const QJsonObject &operation, const QString &type, TextState &state, QString *error)
{
    const QString delimiter = rawText(operation, QStringLiteral("delimiter"));
    if (delimiter.isEmpty()) {
        *error = QStringLiteral("data.text %1 delimiter is required").arg(type);
        return false;
    }
    const qsizetype at = state.text.indexOf(delimiter);
    state.matched = at >= 0;
    if (at < 0)
        state.text.clear();
    else if (type == QLatin1String("afterText"))
        state.text = state.text.mid(at + delimiter.size());
    else
        state.text = state.text.left(at);
    return true;
}

bool applyBetween(const QJsonObject &operation, TextState &state, QString *error)
{
    const QString start = rawText(operation, QStringLiteral("startDelimiter"));
    const QString end = rawText(operation, QStringLiteral("endDelimiter"));
    if (start.isEmpty() || end.isEmpty()) {
        *error = QStringLiteral("data.text betweenText delimiters are required");
        return false;
    }
    const qsizetype startAt = state.text.indexOf(start);
    const qsizetype from = startAt + start.size();
    const qsizetype endAt = startAt < 0 ? -1 : state.text.indexOf(end, from);
    state.matched = endAt >= 0;
    state.text = state.matched ? state.text.mid(from, endAt - from) : QString();
    return true;
}

bool applyRegexExtract(const QJsonObject &operation, TextState &state, QString *error)
{
    QRegularExpression expression;
    if (!compilePattern(rawText(operation, QStringLiteral("pattern")),
                        QStringLiteral("data.text regexExtract pattern is invalid: "), &expression, error)) {
        return false;
    }
    const QJsonValue groupValue = operation.value(QStringLiteral("group"));
    int group = 0;
    if (groupValue.isDouble() && isWholeNumber(groupValue.toDouble()))
        group = int(std::floor(groupValue.toDouble()));
    const QRegularExpressionMatch match = expression.match(state.text);
    state.matched = match.hasMatch();
    state.text = state.matched && group >= 0 ? match.captured(group) : QString();
    return true;
}

// A negative position counts from the end; the result lies in [0, length].
qsizetype slicePosition(qint64 position, qsizetype length)
{
    if (position < 0)
        position += length;
    return qsizetype(std::clamp<qint64>(position, 0, length));
}

bool applySlice(const KorvanZizoNodeOutputTable &outputs, const QJsonObject &operation, TextState &state,
                QString *error)
{
    const qsizetype length = state.text.size();
    qint64 start = 0;
    qint64 end = length;
    if (!resolveIntegerOperand(operation.value(QStringLiteral("start")), outputs, 0,
                               QStringLiteral("data.text slice start"), &start, error)) {
        return false;
    }
    if (operation.contains(QStringLiteral("end"))
        && !resolveIntegerOperand(operation.value(QStringLiteral("end")), outputs, length,
                                  QStringLiteral("data.text slice end"), &end, error)) {
        return false;
    }
    const qsizetype from = slicePosition(start, length);
    const qsizetype to = slicePosition(end, length);
    state.text = from < to ? state.text.mid(from, to - from) : QString();
    return true;
}

bool applyTextOperation(const KorvanZizoNodeOutputTable &outputs, const QJsonValue &entry, TextState &state,
                        QString *error)
{
    if (!entry.isObject()) {
        *error = QStringLiteral("data.text operation must be an object");
        return false;
    }
    const QJsonObject operation = entry.toObject();
    const QString type = operation.value(QStringLiteral("type")).toString().trimmed();
    if (type == QLatin1String("trim")) {
        state.text = state.text.trimmed();
    } else if (type == QLatin1String("lower") || type == QLatin1String("toLower")) {
        state.text = state.text.toLower();
    } else if (type == QLatin1String("upper") || type == QLatin1String("toUpper")) {
        state.text = state.text.toUpper();
    } else if (type == QLatin1String("replace")) {
        return applyReplace(operation, state, error);
    } else if (type == QLatin1String("afterText") || type == QLatin1String("beforeText")) {
        return applyDelimiterSplit(operation, type, state, error);
    } else if (type == QLatin1String("betweenText")) {
        return applyBetween(operation, state, error);
    } else if (type == QLatin1String("regexExtract")) {
        return applyRegexExtract(operation, state, error);
    } else if (type == QLatin1String("slice")) {
        return applySlice(outputs, operation, state, error);
    } else {
        *error = QStringLiteral("Unsupported data.text operation: %1").arg(type);
        return false;
    }
    return true;
}

QJsonObject textData(const QString &text)
{
    return QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("length"), text.size()}};
}

QString textSummary(const QString &text)
{
    return QStringLiteral("length=%1 text=%2").arg(text.size()).arg(summaryValueText(text));
}

void runText(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node)
{
    QJsonValue input;
    if (!resolveNodeParam(call, node, QStringLiteral("input"), &input))
        return;
    TextState state{jsonValueText(input), true};
    const QJsonArray operations = node.params.value(QStringLiteral("operations")).toArray();
    for (const QJsonValue &operation : operations) {
        QString error;
        if (!applyTextOperation(call.result.nodeOutputs, operation, state, &error)) {
            failNode(node, error);
            return;
        }
    }
    QJsonObject data = textData(state.text);
    data.insert(QStringLiteral("matched"), state.matched);
    succeedNode(node, data, textSummary(state.text));
}

void runTextTemplate(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node)
{
    QString text;
    QString error;
    if (!renderTextTemplate(node.params.value(QStringLiteral("template")).toString(),
                            node.params.value(QStringLiteral("values")).toArray(), call.result.nodeOutputs, &text,
                            &error)) {
        failNode(node, error);
        return;
    }
    succeedNode(node, textData(text), textSummary(text));
}

void runIndexOf(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node)
{
    QJsonValue source;
    if (!resolveNodeParam(call, node, QStringLiteral("text"), &source))
        return;
    if (source.isArray() || source.isObject()) {
        failNode(node, QStringLiteral("data.indexOf text source must be a string, number, bool, or null"));
        return;
    }
    const QString text = jsonValueText(source);
    const QString search = node.params.value(QStringLiteral("search")).toString();
    if (search.isEmpty()) {
        failNode(node, QStringLiteral("data.indexOf search must not be empty"));
        return;
    }
    const QJsonValue fromValue = node.params.value(QStringLiteral("from"));
    qsizetype from = 0;
    if (fromValue.isDouble()) {
        const double truncated = std::trunc(fromValue.toDouble());
        from = truncated <= 0.0 ? 0 : (truncated >= double(text.size()) ? text.size() : qsizetype(truncated));
    }
    const qsizetype index = text.indexOf(search, from);
    const bool found = index >= 0;
    succeedNode(node,
                QJsonObject{{QStringLiteral("text"), text},
                            {QStringLiteral("search"), search},
                            {QStringLiteral("index"), double(index)},
                            {QStringLiteral("found"), found}},
                QStringLiteral("index=%1 found=%2 search=%3").arg(index).arg(boolText(found), summaryValueText(search)));
}

} // namespace

bool resolveIntegerOperand(const QJsonValue &param, const KorvanZizoNodeOutputTable &outputs, qint64 fallback,
                           const QString &name, qint64 *result, QString *error)
{
    if (param.isUndefined() || param.isNull()) {
        *result = fallback;
        return true;
    }
    QJsonValue value = param;
    if (param.isObject() && param.toObject().contains(QStringLiteral("source"))
        && !resolveValueOperand(param, outputs, &value, error)) {
        return false;
    }
    const QString text = jsonValueText(value);
    double number = 0.0;
    if (!parseNumberText(text, &number)) {
        setError(error, QStringLiteral("%1 must be numeric: %2").arg(name, text));
        return false;
    }
    if (!isWholeNumber(number)) {
        setError(error, QStringLiteral("%1 must be an integer: %2").arg(name, text));
        return false;
    }
    *result = qint64(std::floor(number));
    return true;
}

bool renderTextTemplate(const QString &templateText, const QJsonArray &rows, const KorvanZizoNodeOutputTable &outputs,
                        QString *text, QString *error)
{
    QHash<QString, QString> values;
    for (const QJsonValue &entry : rows) {
        if (!entry.isObject()) {
            setError(error, QStringLiteral("data.textTemplate value row must be an object"));
            return false;
        }
        const QJsonObject row = entry.toObject();
        const QString name = row.value(QStringLiteral("name")).toString().trimmed();
        if (!isTemplateName(name)) {
            setError(error, QStringLiteral("data.textTemplate value name is invalid: %1").arg(name));
            return false;
        }
        if (values.contains(name)) {
            setError(error, QStringLiteral("data.textTemplate duplicate value name: %1").arg(name));
            return false;
        }
        QJsonValue value;
        if (!resolveValueOperand(row.value(QStringLiteral("value")), outputs, &value, error))
            return false;
        values.insert(name, jsonValueText(value));
    }

    QString rendered;
    QStringList missing;
    for (qsizetype i = 0; i < templateText.size(); ++i) {
        const QChar c = templateText.at(i);
        if (c == QLatin1Char('}')) {
            setError(error, QStringLiteral("data.textTemplate has a stray closing brace"));
            return false;
        }
        if (c != QLatin1Char('{')) {
            rendered.append(c);
            continue;
        }
        const qsizetype close = templateText.indexOf(QLatin1Char('}'), i + 1);
        if (close < 0) {
            setError(error, QStringLiteral("data.textTemplate has an unclosed placeholder"));
            return false;
        }
        const QString name = templateText.mid(i + 1, close - i - 1);
        if (!isTemplateName(name)) {
            setError(error, QStringLiteral("data.textTemplate placeholder name is invalid: %1").arg(name));
            return false;
        }
        const auto found = values.constFind(name);
        if (found != values.constEnd())
            rendered.append(found.value());
        else if (!missing.contains(name))
            missing.append(name);
        i = close;
    }
    if (!missing.isEmpty()) {
        setError(error, QStringLiteral("data.textTemplate missing values: %1").arg(missing.join(QStringLiteral(", "))));
        return false;
    }
    if (text)
        *text = rendered;
    return true;
}

void addDataTextNodes(KorvanZizoNodeHandlers &table)
{
    table.insert(QStringLiteral("data.text"), runText);
    table.insert(QStringLiteral("data.textTemplate"), runTextTemplate);
    table.insert(QStringLiteral("data.indexOf"), runIndexOf);
}

} // namespace KorvanZizo
