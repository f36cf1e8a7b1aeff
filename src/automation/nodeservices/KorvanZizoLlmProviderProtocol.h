#pragma once

#include "automation/KorvanZizoServiceRecords.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

class QNetworkRequest;
class QUrl;

// The wire side of the language-model nodes: the prompt, the request bodies,
// endpoints and headers of the three provider interfaces ("openai": the
// Responses interface, "claude": the Messages interface, "deepseek": chat
// completions), reading the answer out of a response, and checking the
// structured answer against the node's output fields. No sockets here.
namespace KorvanZizo {

inline constexpr char kLlmTextAnalyzeNode[] = "llm.textAnalyze";
inline constexpr char kLlmImageAnalyzeNode[] = "llm.imageAnalyze";

// `baseUrl` (the provider's public address when blank) joined with the
// provider's path.
QUrl llmProviderEndpoint(const QString &provider, const QString &baseUrl);
// A POST request with the provider's authentication headers, Content-Type
// "application/json", and HTTP/2 not allowed.
QNetworkRequest llmProviderNetworkRequest(const QString &provider, const QUrl &endpoint, const QString &apiKey);

// The prompt sections joined with "\n\n".
QString llmPromptText(const KorvanZizoLlmAnalyzeRequest &request);

struct KorvanZizoLlmImage
{
    QString mediaType;
    QByteArray base64;
};

// `image` may be null (text nodes); when given it goes before the text.
QJsonObject llmRequestBody(const QString &provider, const QString &model, quint32 maxOutputTokens,
                           const QString &prompt, const KorvanZizoLlmImage *image);

// The model's answer text, trimmed (as is for a non-empty "output_text").
QString llmAnswerText(const QString &provider, const QJsonObject &response);
// Empty when the response has none.
QString llmFinishReason(const QString &provider, const QJsonObject &response);

// Checks every declared field in order; false with the first failure.
bool validateLlmStructuredOutput(const QJsonObject &structured, const QJsonArray &outputFields, QString *error);

} // namespace KorvanZizo
