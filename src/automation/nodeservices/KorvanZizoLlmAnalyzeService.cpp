#include "automation/nodeservices/KorvanZizoLlmAnalyzeService.h"

#include "app/KorvanLogging.h"
#include "app/LanguageModelCatalog.h"
#include "app/LogCategories.h"
#include "automation/KorvanZizoArtifact.h"
#include "automation/KorvanZizoRedaction.h"
#include "automation/nodeservices/KorvanZizoActionFailure.h"
#include "automation/nodeservices/KorvanZizoHttpExchange.h"
#include "automation/nodeservices/KorvanZizoLlmProviderProtocol.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

namespace KorvanZizo {

namespace {

constexpr qint64 kMinLimitMs = 1000;
constexpr qint64 kMaxLimitMs = 120000;
constexpr qsizetype kBodyExcerptLength = 1200;

// A provider may echo the key it was sent (for instance in an authentication
// error); it never reaches a message or a log line.
QString withoutKey(QString text, const QString &apiKey)
{
    if (!apiKey.isEmpty())
        text.replace(apiKey, QLatin1String(kRedactedText));
    return text;
}

QString bodyExcerpt(const QString &body)
{
    const QString text = body.trimmed();
    if (text.size() <= kBodyExcerptLength)
        return text;
    return text.left(kBodyExcerptLength) + QStringLiteral("...");
}

bool readImage(const QJsonObject &imageJson, KorvanZizoLlmImage *image, QString *error)
{
    const KorvanZizoArtifact artifact = artifactFromJson(imageJson);
    QString check;
    if (!validateArtifactFile(artifact, &check)) {
        *error = QStringLiteral("llm.imageAnalyze artifact is invalid: %1").arg(check);
        return false;
    }
    const QString tooLarge = QStringLiteral("llm.imageAnalyze artifact is larger than 20 MiB: %1").arg(artifact.fileName);
    if (QFileInfo(artifact.path).size() > kLlmImageArtifactLimit) {
        *error = tooLarge;
        return false;
    }
    QFile file(artifact.path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("llm.imageAnalyze failed to open artifact: %1").arg(artifact.fileName);
        return false;
    }
    // The file may have grown since it was checked.
    const QByteArray bytes = file.read(kLlmImageArtifactLimit + 1);
    if (bytes.size() > kLlmImageArtifactLimit) {
        *error = tooLarge;
        return false;
    }
    image->base64 = bytes.toBase64();
    image->mediaType = artifact.mimeType.trimmed();
    if (image->mediaType.isEmpty())
        image->mediaType = QStringLiteral("image/png");
    return true;
}

} // namespace

KorvanZizoActionResult executeLlmAnalyze(const KorvanZizoLlmAnalyzeRequest &request,
                                         const KorvanZizoLlmRuntimeConfig &config)
{
    const QString &nodeType = request.mode;
    const QString provider = LanguageModelCatalog::normalizeProvider(config.provider);
    const QString apiKey = config.apiKey.trimmed();
    const QString model = config.model.trimmed();
    const bool imageNode = nodeType == QLatin1String(kLlmImageAnalyzeNode);
    if (apiKey.isEmpty())
        return actionFailure(QStringLiteral("%1 API key is empty").arg(provider));
    if (model.isEmpty())
        return actionFailure(QStringLiteral("%1 model is empty").arg(provider));
    if (imageNode && !config.imageInputSupported)
        return actionFailure(QStringLiteral("Selected runtime LLM model does not support image input."));
    if (imageNode && provider == QLatin1String("deepseek"))
        return actionFailure(QStringLiteral("DeepSeek runtime LLM image analysis is not supported."));

    const QString prompt = llmPromptText(request);
    KorvanZizoLlmImage image;
    if (imageNode) {
        QString error;
        if (!readImage(request.image, &image, &error))
            return actionFailure(error);
    }
    const QByteArray body =
        QJsonDocument(llmRequestBody(provider, model, config.maxOutputTokens, prompt, imageNode ? &image : nullptr))
            .toJson(QJsonDocument::Compact);
    const QUrl endpoint = llmProviderEndpoint(provider, config.endpointBaseUrl);
    const QNetworkRequest networkRequest = llmProviderNetworkRequest(provider, endpoint, apiKey);
    KV_DEBUG(logAutomation) << "automation llm provider request" << "nodeType" << nodeType << "provider" << provider
                            << "model" << model << "endpointHost" << endpoint.host() << "http2Allowed" << false
                            << "bodyBytes" << body.size();

    const qint64 limitMs = qBound(kMinLimitMs, config.timeoutMs, kMaxLimitMs);
    const KorvanZizoHttpExchangeResult exchange = runZizoHttpExchange(
        [&](QNetworkAccessManager &manager) { return manager.post(networkRequest, body); }, int(limitMs));

    if (exchange.timedOut)
        return actionFailure(QStringLiteral("%1 timed out after %2 ms").arg(nodeType).arg(limitMs));
    if (exchange.bodyTooLarge)
        return actionFailure(QStringLiteral("%1 provider response exceeds 16 MiB").arg(nodeType));
    const int status = exchange.statusCode;
    const bool statusAccepted = status == 0 || (status >= 200 && status <= 299);
    if (statusAccepted && exchange.networkFailed) {
        KV_DEBUG(logAutomation) << "automation llm provider network error" << "nodeType" << nodeType << "provider"
                                << provider << "model" << model << "status" << status << exchange.errorString;
        return actionFailure(exchange.errorString);
    }
    if (!statusAccepted) {
        const QString excerpt = bodyExcerpt(withoutKey(QString::fromUtf8(exchange.body), apiKey));
        KV_DEBUG(logAutomation) << "automation llm provider http error" << "nodeType" << nodeType << "provider"
                                << provider << "model" << model << "status" << status
                                << withoutKey(exchange.errorString, apiKey) << "body" << excerpt;
        return actionFailure(QStringLiteral("%1 provider request failed: HTTP %2\n%3").arg(nodeType).arg(status).arg(excerpt));
    }

    const QJsonDocument responseDocument = QJsonDocument::fromJson(exchange.body);
    if (!responseDocument.isObject())
        return actionFailure(QStringLiteral("%1 provider response is not valid JSON").arg(nodeType));
    const QJsonObject response = responseDocument.object();

    const QString answer = llmAnswerText(provider, response).trimmed();
    if (answer.isEmpty())
        return actionFailure(QStringLiteral("%1 returned empty content").arg(nodeType));
    // Fences or prose around the object are not removed: the prompt forbids them.
    QJsonParseError parseError;
    const QJsonDocument answerDocument = QJsonDocument::fromJson(answer.toUtf8(), &parseError);
    if (!answerDocument.isObject()) {
        const QString reason = parseError.error != QJsonParseError::NoError
                                   ? parseError.errorString()
                                   : QStringLiteral("the answer is not a JSON object");
        return actionFailure(QStringLiteral("%1 structured output is not valid JSON: %2").arg(nodeType, reason));
    }
    const QJsonObject structured = answerDocument.object();
    QString fieldError;
    if (!validateLlmStructuredOutput(structured, request.outputFields, &fieldError))
        return actionFailure(fieldError);

    KV_DEBUG(logAutomation) << "automation llm analyze response" << "nodeType" << nodeType << "provider" << provider
                            << "model" << model << "outputFields" << request.outputFields.size();
    KorvanZizoActionResult result;
    result.success = true;
    result.output = QJsonObject{
        {QStringLiteral("structured"), structured},
        {QStringLiteral("raw"), response},
        {QStringLiteral("finishReason"), llmFinishReason(provider, response)},
        {QStringLiteral("model"), model},
        {QStringLiteral("provider"), provider},
    };
    return result;
}

} // namespace KorvanZizo
