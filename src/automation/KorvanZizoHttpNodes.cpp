#include "automation/KorvanZizoHttpNodes.h"

#include "automation/KorvanZizoFlowBoundaryNodes.h"
#include "automation/KorvanZizoNodeSupport.h"
#include "automation/KorvanZizoRunner.h"
#include "automation/KorvanZizoValueOperands.h"
#include "automation/KorvanZizoValueText.h"

#include <QtCore/QJsonDocument>

#include <algorithm>

namespace KorvanZizo {

namespace {

constexpr qint64 kDefaultHttpTimeoutMs = 10000;

bool setError(QString *slot, const QString &text)
{
    if (slot)
        *slot = text;
    return false;
}

QString textOr(const QJsonValue &value, const QString &fallback)
{
    return value.isString() ? value.toString() : fallback;
}

void runArtifactNode(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node)
{
    const KorvanZizoRunner::ArtifactCallback &callback = call.runner.artifactCallback();
    if (!callback) {
        failNode(node, QStringLiteral("artifact callback is not configured"));
        return;
    }
    const KorvanZizoActionResult result = callback(node.node);
    applyActionResult(node.step, result);
    if (result.success)
        node.outcome = OutcomeSuccess;
    else
        failNode(node, result.error.isEmpty() ? QStringLiteral("%1 failed").arg(node.nodeType) : result.error);
}

} // namespace

void addAssetNodes(KorvanZizoNodeHandlers &table)
{
    table.insert(QStringLiteral("asset.template"), runArtifactNode);
    table.insert(QStringLiteral("file.asset"), runArtifactNode);
}

bool buildHttpActionRequest(KorvanZizoActionRequest &request, const QJsonObject &params,
                            const KorvanZizoNodeOutputTable &outputs, QString *error)
{
    request.method = textOr(params.value(QStringLiteral("method")), QStringLiteral("GET")).trimmed().toUpper();
    request.url = params.value(QStringLiteral("url")).toString().trimmed();
    request.bodyType = textOr(params.value(QStringLiteral("bodyType")), QStringLiteral("none")).trimmed().toLower();
    request.body = params.value(QStringLiteral("body")).toString();
    request.headers = params.value(QStringLiteral("headers")).toArray();
    request.timeoutMs = std::max<qint64>(readIntegerParam(params, QStringLiteral("timeoutMs"), kDefaultHttpTimeoutMs), 0);
    request.parts = QJsonArray();

    if (request.url.isEmpty())
        return setError(error, QStringLiteral("http.request url is empty"));
    static const QStringList bodyTypes{QStringLiteral("none"), QStringLiteral("json"), QStringLiteral("text"),
                                       QStringLiteral("multipart")};
    if (!bodyTypes.contains(request.bodyType))
        return setError(error, QStringLiteral("http.request bodyType is unsupported: %1").arg(request.bodyType));
    const bool multipart = request.bodyType == QLatin1String("multipart");
    if (params.contains(QStringLiteral("bodyValue")) && !multipart) {
        QJsonValue value;
        if (!resolveValueOperand(params.value(QStringLiteral("bodyValue")), outputs, &value, error))
            return false;
        if (request.bodyType == QLatin1String("text")) {
            request.body = jsonValueText(value);
        } else {
            request.bodyType = QStringLiteral("json");
            request.body = wrapJsonBodyValue(value);
        }
    }
    if (multipart)
        return normalizeMultipartParts(request, params.value(QStringLiteral("parts")).toArray(), outputs, error);
    return true;
}

bool normalizeMultipartParts(KorvanZizoActionRequest &request, const QJsonArray &parts,
                             const KorvanZizoNodeOutputTable &outputs, QString *error)
{
    QJsonArray normalized;
    for (const QJsonValue &entry : parts) {
        const QJsonObject part = entry.toObject();
        const QString name = part.value(QStringLiteral("name")).toString().trimmed();
        if (name.isEmpty())
            return setError(error, QStringLiteral("http.request multipart part name is empty"));
        const QString type = part.value(QStringLiteral("type")).toString().trimmed().toLower();
        if (type == QLatin1String("text")) {
            QJsonValue value = part.value(QStringLiteral("value"));
            if (value.isObject() && !resolveValueOperand(value, outputs, &value, error))
                return false;
            normalized.append(QJsonObject{{QStringLiteral("name"), name},
                                          {QStringLiteral("type"), type},
                                          {QStringLiteral("value"), jsonValueText(value)}});
            continue;
        }
        if (type == QLatin1String("artifact")) {
            QJsonValue artifact;
            if (!resolveValueOperand(part.value(QStringLiteral("artifact")), outputs, &artifact, error))
                return false;
            if (!artifact.isObject())
                return setError(error, QStringLiteral("http.request multipart artifact reference is invalid"));
            QJsonObject normalizedPart{{QStringLiteral("name"), name},
                                       {QStringLiteral("type"), type},
                                       {QStringLiteral("artifact"), artifact}};
            const QString fileName = part.value(QStringLiteral("fileName")).toString().trimmed();
            if (!fileName.isEmpty())
                normalizedPart.insert(QStringLiteral("fileName"), fileName);
            const QString mimeType = part.value(QStringLiteral("mimeType")).toString().trimmed();
            if (!mimeType.isEmpty())
                normalizedPart.insert(QStringLiteral("mimeType"), mimeType);
            normalized.append(normalizedPart);
            continue;
        }
        return setError(error, QStringLiteral("http.request multipart part type is unsupported: %1").arg(type));
    }
    request.parts = normalized;
    return true;
}

QString wrapJsonBodyValue(const QJsonValue &value)
{
    const QJsonObject wrapped{
        {QStringLiteral("value"), value.isUndefined() ? QJsonValue(QJsonValue::Null) : value}};
    return QString::fromUtf8(QJsonDocument(wrapped).toJson(QJsonDocument::Compact));
}

} // namespace KorvanZizo
