#include "automation/mcp/McpInputSchema.h"

namespace KorvanZizo {

namespace {

QJsonObject typedSchema(const QString &type, const QString &description)
{
    return QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("description"), description}};
}

QJsonObject closedObject(const QString &description, const QJsonObject &properties, const QJsonArray &required)
{
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("description"), description},
        {QStringLiteral("additionalProperties"), false},
        {QStringLiteral("properties"), properties},
        {QStringLiteral("required"), required},
    };
}

} // namespace

QJsonObject mcpObjectSchema(const QJsonObject &properties, const QJsonArray &required)
{
    QJsonObject schema{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("additionalProperties"), false},
        {QStringLiteral("properties"), properties},
    };
    if (!required.isEmpty())
        schema.insert(QStringLiteral("required"), required);
    return schema;
}

QJsonObject mcpStringSchema(const QString &description)
{
    return typedSchema(QStringLiteral("string"), description);
}

QJsonObject mcpBooleanSchema(const QString &description)
{
    return typedSchema(QStringLiteral("boolean"), description);
}

QJsonObject mcpNumberSchema(const QString &description)
{
    return typedSchema(QStringLiteral("number"), description);
}

QJsonObject mcpIntegerSchema(const QString &description, qint64 minimum, qint64 maximum)
{
    QJsonObject schema = typedSchema(QStringLiteral("integer"), description);
    schema.insert(QStringLiteral("minimum"), minimum);
    schema.insert(QStringLiteral("maximum"), maximum);
    return schema;
}

QJsonObject mcpArraySchema(const QString &description, const QJsonObject &itemSchema)
{
    QJsonObject schema = typedSchema(QStringLiteral("array"), description);
    if (!itemSchema.isEmpty())
        schema.insert(QStringLiteral("items"), itemSchema);
    return schema;
}

QJsonObject mcpScreenPointSchema(const QString &description)
{
    return closedObject(description,
                        QJsonObject{
                            {QStringLiteral("x"), mcpNumberSchema(QStringLiteral("Screen-ratio x coordinate, 0..1 from the left edge."))},
                            {QStringLiteral("y"), mcpNumberSchema(QStringLiteral("Screen-ratio y coordinate, 0..1 from the top edge."))},
                        },
                        QJsonArray{QStringLiteral("x"), QStringLiteral("y")});
}

QJsonObject mcpScreenRectSchema(const QString &description)
{
    return closedObject(description,
                        QJsonObject{
                            {QStringLiteral("x"), mcpNumberSchema(QStringLiteral("Screen-ratio x coordinate, 0..1."))},
                            {QStringLiteral("y"), mcpNumberSchema(QStringLiteral("Screen-ratio y coordinate, 0..1."))},
                            {QStringLiteral("width"), mcpNumberSchema(QStringLiteral("Screen-ratio width, 0..1."))},
                            {QStringLiteral("height"), mcpNumberSchema(QStringLiteral("Screen-ratio height, 0..1."))},
                        },
                        QJsonArray{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"), QStringLiteral("height")});
}

} // namespace KorvanZizo
