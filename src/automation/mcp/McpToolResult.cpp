#include "automation/mcp/McpToolResult.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <functional>

namespace KorvanZizo {

namespace {

QJsonObject toolResult(const QString &text, const QJsonObject &structured, bool isError)
{
    return QJsonObject{
        {QStringLiteral("content"),
         QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}}}},
        {QStringLiteral("structuredContent"), structured},
        {QStringLiteral("isError"), isError},
    };
}

} // namespace

QJsonObject mcpSuccessToolResult(const QJsonObject &structured)
{
    return toolResult(QString::fromUtf8(QJsonDocument(structured).toJson(QJsonDocument::Compact)), structured, false);
}

QJsonObject mcpErrorToolResult(const QJsonObject &structured)
{
    const QJsonValue message = structured.value(QStringLiteral("errorMessage"));
    return toolResult(message.isString() ? message.toString() : QStringLiteral("Tool call failed"), structured, true);
}

namespace {

// Takes "base64" out of the image object and builds the text and image items.
QJsonObject imageResult(QJsonObject image, const std::function<QJsonObject(const QJsonObject &)> &placed)
{
    const QJsonValue base64 = image.take(QStringLiteral("base64"));
    const QJsonObject structured = placed(image);
    QJsonObject result = mcpSuccessToolResult(structured);
    QJsonArray content = result.value(QStringLiteral("content")).toArray();
    content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                               {QStringLiteral("mimeType"), image.value(QStringLiteral("mimeType"))},
                               {QStringLiteral("data"), base64.isString() ? base64.toString() : QString()}});
    result.insert(QStringLiteral("content"), content);
    return result;
}

} // namespace

QJsonObject mcpImageToolResult(const QJsonObject &structured)
{
    return imageResult(structured.value(QStringLiteral("image")).toObject(), [&structured](const QJsonObject &image) {
        QJsonObject copy = structured;
        copy.insert(QStringLiteral("image"), image);
        return copy;
    });
}

QJsonObject mcpDataImageToolResult(const QJsonObject &structured)
{
    const QJsonObject data = structured.value(QStringLiteral("data")).toObject();
    const QJsonObject image = data.value(QStringLiteral("image")).toObject();
    const QJsonValue base64 = image.value(QStringLiteral("base64"));
    if (!base64.isString() || base64.toString().isEmpty())
        return mcpSuccessToolResult(structured);
    return imageResult(image, [&structured, &data](const QJsonObject &withoutBase64) {
        QJsonObject placedData = data;
        placedData.insert(QStringLiteral("image"), withoutBase64);
        QJsonObject copy = structured;
        copy.insert(QStringLiteral("data"), placedData);
        return copy;
    });
}

QJsonObject mcpToolResultWithBareError(const QJsonObject &structured)
{
    if (structured.value(QStringLiteral("success")).toBool(false))
        return mcpSuccessToolResult(structured);
    const QJsonValue message = structured.value(QStringLiteral("errorMessage"));
    return mcpErrorToolResult(mcpFailure(message.isString() ? message.toString() : QString()));
}

QJsonObject mcpFailure(const QString &errorMessage)
{
    return QJsonObject{{QStringLiteral("success"), false}, {QStringLiteral("errorMessage"), errorMessage}};
}

QJsonObject mcpToolResult(const QJsonObject &structured)
{
    return structured.value(QStringLiteral("success")).toBool(false) ? mcpSuccessToolResult(structured)
                                                                      : mcpErrorToolResult(structured);
}

} // namespace KorvanZizo
