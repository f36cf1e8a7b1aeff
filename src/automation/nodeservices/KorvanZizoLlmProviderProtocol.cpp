#include "automation/nodeservices/KorvanZizoLlmProviderProtocol.h"

#include "app/LanguageModelCatalog.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkRequest>

#include <cmath>

namespace KorvanZizo {

namespace {

const QString kClaude = QStringLiteral("claude");
const QString kDeepSeek = QStringLiteral("deepseek");

QString compactJson(const QJsonValue &value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // A scalar is written as the only element of an array, brackets dropped,
    // so a string keeps its quotes and escapes.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

QString fieldLine(const QJsonObject &field)
{
    const QString name = field.value(QStringLiteral("name")).toString().trimmed();
    const QString type = field.value(QStringLiteral("type")).toString().trimmed();
    const QString description = field.value(QStringLiteral("description")).toString().trimmed();
    QString line = QStringLiteral("- %1").arg(name);
    if (!type.isEmpty())
        line += QStringLiteral(" (%1)").arg(type);
    if (!description.isEmpty())
        line += QStringLiteral(": %1").arg(description);
    if (field.contains(QStringLiteral("example")))
        line += QStringLiteral(" Example: %1").arg(compactJson(field.value(QStringLiteral("example"))));
    return line;
}

// A missing or non-number member counts as not finite.
bool finiteNumber(const QJsonObject &object, const char *key, double *value)
{
    const QJsonValue member = object.value(QLatin1String(key));
    if (!member.isDouble())
        return false;
    *value = member.toDouble();
    return std::isfinite(*value);
}

bool isRatioPoint(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    double x = 0;
    double y = 0;
    return value.isObject() && finiteNumber(object, "x", &x) && finiteNumber(object, "y", &y) && x >= 0 && x <= 1 &&
           y >= 0 && y <= 1;
}

bool isRatioRect(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    return value.isObject() && finiteNumber(object, "x", &x) && finiteNumber(object, "y", &y) &&
           finiteNumber(object, "width", &width) && finiteNumber(object, "height", &height) && x >= 0 && y >= 0 &&
           width > 0 && height > 0 && x + width <= 1 && y + height <= 1;
}

bool matchesType(const QString &type, const QJsonValue &value)
{
    if (type == QLatin1String("string"))
        return value.isString();
    if (type == QLatin1String("number") || type == QLatin1String("integer"))
        return value.isDouble();
    if (type == QLatin1String("boolean"))
        return value.isBool();
    if (type == QLatin1String("object"))
        return value.isObject();
    if (type == QLatin1String("array"))
        return value.isArray();
    if (type == QLatin1String("null"))
        return value.isNull();
    if (type == QLatin1String("point"))
        return isRatioPoint(value);
    if (type == QLatin1String("rect"))
        return isRatioRect(value);
    return true;
}

QString joinedTexts(const QJsonArray &parts, bool onlyTextType)
{
    QStringList texts;
    for (const QJsonValue &part : parts) {
        const QJsonObject object = part.toObject();
        if (onlyTextType && object.value(QStringLiteral("type")).toString() != QLatin1String("text"))
            continue;
        const QString text = object.value(QStringLiteral("text")).toString();
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts.join(QLatin1Char('\n'));
}

} // namespace

QUrl llmProviderEndpoint(const QString &provider, const QString &baseUrl)
{
    QString base = baseUrl.trimmed();
    if (base.isEmpty())
        base = LanguageModelCatalog::defaultBaseUrl(provider);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString path = provider == kClaude     ? QStringLiteral("/v1/messages")
                         : provider == kDeepSeek ? QStringLiteral("/v1/chat/completions")
                                                 : QStringLiteral("/v1/responses");
    return QUrl(base + path);
}

QNetworkRequest llmProviderNetworkRequest(const QString &provider, const QUrl &endpoint, const QString &apiKey)
{
    QNetworkRequest request(endpoint);
    request.setRawHeader("Content-Type", "application/json");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    const QByteArray key = apiKey.trimmed().toUtf8();
    if (provider == kClaude) {
        request.setRawHeader("x-api-key", key);
        request.setRawHeader("anthropic-version", "2023-06-01");
    } else {
        request.setRawHeader("Authorization", "Bearer " + key);
    }
    return request;
}

QString llmPromptText(const KorvanZizoLlmAnalyzeRequest &request)
{
    QStringList sections;
    sections.append(QStringLiteral("Task instruction:\n%1").arg(request.instruction.trimmed()));
    if (request.mode == QLatin1String(kLlmTextAnalyzeNode))
        sections.append(QStringLiteral("Input text:\n") + request.text);
    sections.append(QStringLiteral("Return only one valid JSON object as the final answer. Do not wrap it in markdown."));
    QStringList lines;
    for (const QJsonValue &entry : request.outputFields) {
        const QJsonObject field = entry.toObject();
        if (!field.value(QStringLiteral("name")).toString().trimmed().isEmpty())
            lines.append(fieldLine(field));
    }
    if (!lines.isEmpty())
        sections.append(QStringLiteral("Required top-level output fields. All listed fields are required:\n") +
                        lines.join(QLatin1Char('\n')));
    return sections.join(QStringLiteral("\n\n"));
}

QJsonObject llmRequestBody(const QString &provider, const QString &model, quint32 maxOutputTokens,
                           const QString &prompt, const KorvanZizoLlmImage *image)
{
    const QString role = QStringLiteral("user");
    if (provider == kDeepSeek) {
        const QJsonObject message{{QStringLiteral("role"), role}, {QStringLiteral("content"), prompt}};
        return QJsonObject{
            {QStringLiteral("model"), model},
            {QStringLiteral("max_tokens"), double(maxOutputTokens)},
            {QStringLiteral("messages"), QJsonArray{message}},
            {QStringLiteral("response_format"), QJsonObject{{QStringLiteral("type"), QStringLiteral("json_object")}}},
        };
    }
    QJsonArray content;
    if (provider == kClaude) {
        if (image) {
            content.append(QJsonObject{
                {QStringLiteral("type"), QStringLiteral("image")},
                {QStringLiteral("source"),
                 QJsonObject{{QStringLiteral("type"), QStringLiteral("base64")},
                             {QStringLiteral("media_type"), image->mediaType},
                             {QStringLiteral("data"), QString::fromLatin1(image->base64)}}},
            });
        }
        content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), prompt}});
        const QJsonObject message{{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
        return QJsonObject{
            {QStringLiteral("model"), model},
            {QStringLiteral("max_tokens"), double(maxOutputTokens)},
            {QStringLiteral("messages"), QJsonArray{message}},
        };
    }
    if (image) {
        content.append(QJsonObject{
            {QStringLiteral("type"), QStringLiteral("input_image")},
            {QStringLiteral("image_url"),
             QStringLiteral("data:%1;base64,%2").arg(image->mediaType, QString::fromLatin1(image->base64))},
        });
    }
    content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("input_text")}, {QStringLiteral("text"), prompt}});
    const QJsonObject message{{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
    return QJsonObject{
        {QStringLiteral("model"), model},
        {QStringLiteral("max_output_tokens"), double(maxOutputTokens)},
        {QStringLiteral("input"), QJsonArray{message}},
    };
}

QString llmAnswerText(const QString &provider, const QJsonObject &response)
{
    if (provider == kClaude)
        return joinedTexts(response.value(QStringLiteral("content")).toArray(), true).trimmed();
    if (provider == kDeepSeek) {
        const QJsonArray choices = response.value(QStringLiteral("choices")).toArray();
        if (choices.isEmpty())
            return {};
        return choices.first()
            .toObject()
            .value(QStringLiteral("message"))
            .toObject()
            .value(QStringLiteral("content"))
            .toString()
            .trimmed();
    }
    const QJsonValue outputText = response.value(QStringLiteral("output_text"));
    if (outputText.isString() && !outputText.toString().isEmpty())
        return outputText.toString();
    QStringList texts;
    for (const QJsonValue &item : response.value(QStringLiteral("output")).toArray()) {
        const QString text = joinedTexts(item.toObject().value(QStringLiteral("content")).toArray(), false);
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts.join(QLatin1Char('\n')).trimmed();
}

QString llmFinishReason(const QString &provider, const QJsonObject &response)
{
    if (provider == kClaude)
        return response.value(QStringLiteral("stop_reason")).toString();
    if (provider == kDeepSeek) {
        const QJsonArray choices = response.value(QStringLiteral("choices")).toArray();
        return choices.isEmpty() ? QString()
                                 : choices.first().toObject().value(QStringLiteral("finish_reason")).toString();
    }
    return response.value(QStringLiteral("status")).toString();
}

bool validateLlmStructuredOutput(const QJsonObject &structured, const QJsonArray &outputFields, QString *error)
{
    for (const QJsonValue &entry : outputFields) {
        const QJsonObject field = entry.toObject();
        const QString name = field.value(QStringLiteral("name")).toString().trimmed();
        if (name.isEmpty()) {
            *error = QStringLiteral("llm outputFields item is missing name");
            return false;
        }
        if (!structured.contains(name)) {
            *error = QStringLiteral("llm structured output is missing required field: %1").arg(name);
            return false;
        }
        const QString type = field.value(QStringLiteral("type")).toString().trimmed();
        if (!matchesType(type, structured.value(name))) {
            *error = QStringLiteral("llm structured output field type mismatch: %1").arg(name);
            return false;
        }
    }
    return true;
}

} // namespace KorvanZizo
