#include "automation/KorvanZizoLlmNodes.h"

#include "automation/KorvanZizoNodeSupport.h"
#include "automation/KorvanZizoRunner.h"
#include "automation/KorvanZizoValueOperands.h"

#include <QtCore/QSet>

#include <algorithm>

namespace KorvanZizo {

namespace {

const QString kImageAnalyze = QStringLiteral("llm.imageAnalyze");

bool setError(QString *slot, const QString &text)
{
    if (slot)
        *slot = text;
    return false;
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isFieldName(const QString &name)
{
    if (name.isEmpty() || !(isAsciiLetter(name.front()) || name.front() == QLatin1Char('_')))
        return false;
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return isAsciiLetter(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
    });
}

bool isFieldType(const QString &type)
{
    static const QSet<QString> types{QStringLiteral("string"), QStringLiteral("number"), QStringLiteral("boolean"),
                                     QStringLiteral("object"), QStringLiteral("array"),  QStringLiteral("point"),
                                     QStringLiteral("rect")};
    return types.contains(type);
}

// Resolves a text param; its operand error fails the node.
bool resolveTextParam(const KorvanZizoFlowCall &call, KorvanZizoNodeRun &node, const QString &key, QString *text)
{
    QString error;
    if (resolveTextOperand(node.params.value(key), call.result.nodeOutputs, text, &error))
        return true;
    failNode(node, error);
    return false;
}

void runLlmAnalyze(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node)
{
    const KorvanZizoRunner::LlmAnalyzeCallback &callback = call.runner.llmAnalyzeCallback();
    if (!callback) {
        failNode(node, QStringLiteral("llm analyze callback is not configured"));
        return;
    }
    KorvanZizoLlmAnalyzeRequest request;
    request.mode = node.nodeType;
    request.node = node.node;

    const QJsonValue fields = node.params.value(QStringLiteral("outputFields"));
    if (!fields.isUndefined() && !fields.isNull()) {
        QJsonValue resolved = fields;
        if (!fields.isArray() && !resolveNodeOperand(call, node, fields, &resolved))
            return;
        if (resolved.isArray()) {
            request.outputFields = resolved.toArray();
        } else if (!resolved.isUndefined() && !resolved.isNull()) {
            failNode(node, QStringLiteral("%1 outputFields must resolve to an array").arg(request.mode));
            return;
        }
    }
    QString error;
    if (!validateLlmOutputFields(request, request.outputFields, &error)) {
        failNode(node, error);
        return;
    }
    if (!resolveTextParam(call, node, QStringLiteral("instruction"), &request.instruction))
        return;
    if (request.instruction.trimmed().isEmpty()) {
        failNode(node, QStringLiteral("%1 instruction is empty").arg(request.mode));
        return;
    }
    if (request.mode == kImageAnalyze) {
        QJsonValue image;
        if (!resolveNodeParam(call, node, QStringLiteral("image"), &image))
            return;
        if (!image.isObject()) {
            failNode(node, QStringLiteral("llm.imageAnalyze image must resolve to an artifact object"));
            return;
        }
        request.image = image.toObject();
    } else {
        if (!resolveTextParam(call, node, QStringLiteral("textToAnalyze"), &request.text))
            return;
        if (request.text.trimmed().isEmpty()) {
            failNode(node, QStringLiteral("llm.textAnalyze textToAnalyze is empty"));
            return;
        }
    }

    const KorvanZizoActionResult result = callback(request);
    applyActionResult(node.step, result);
    node.step.actionSummary =
        QStringLiteral("mode=%1 outputFields=%2").arg(request.mode).arg(request.outputFields.size());
    if (result.success)
        node.outcome = OutcomeSuccess;
    else
        failNode(node, result.error.isEmpty() ? QStringLiteral("%1 failed").arg(request.mode) : result.error);
}

} // namespace

void addLlmNodes(KorvanZizoNodeHandlers &table)
{
    table.insert(QStringLiteral("llm.textAnalyze"), runLlmAnalyze);
    table.insert(kImageAnalyze, runLlmAnalyze);
}

bool validateLlmOutputFields(const KorvanZizoLlmAnalyzeRequest &request, const QJsonArray &outputFields,
                             QString *error)
{
    QSet<QString> seen;
    for (qsizetype i = 0; i < outputFields.size(); ++i) {
        if (!outputFields.at(i).isObject())
            return setError(error, QStringLiteral("%1 outputFields[%2] must be an object").arg(request.mode).arg(i));
        const QJsonObject field = outputFields.at(i).toObject();
        const QString name = field.value(QStringLiteral("name")).toString().trimmed();
        if (!isFieldName(name))
            return setError(error,
                            QStringLiteral("%1 outputFields[%2].name is invalid: %3").arg(request.mode).arg(i).arg(name));
        const QString type = field.value(QStringLiteral("type")).toString().trimmed();
        if (!isFieldType(type))
            return setError(error,
                            QStringLiteral("%1 outputFields[%2].type is invalid: %3").arg(request.mode).arg(i).arg(type));
        if (seen.contains(name))
            return setError(error, QStringLiteral("%1 outputFields duplicate field: %2").arg(request.mode, name));
        seen.insert(name);
    }
    return true;
}

} // namespace KorvanZizo
