#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

// JSON Schema pieces of the tools' input schemas, as MCP clients see them in
// "tools/list". Every builder that takes a description writes it, empty or not.
namespace KorvanZizo {

QJsonObject mcpObjectSchema(const QJsonObject &properties, const QJsonArray &required);
QJsonObject mcpStringSchema(const QString &description);
QJsonObject mcpBooleanSchema(const QString &description);
QJsonObject mcpNumberSchema(const QString &description);
QJsonObject mcpIntegerSchema(const QString &description, qint64 minimum, qint64 maximum);
QJsonObject mcpArraySchema(const QString &description, const QJsonObject &itemSchema);
// Coordinates are fractions of the screen, 0 to 1; the range is stated in
// the descriptions only.
QJsonObject mcpScreenPointSchema(const QString &description);
QJsonObject mcpScreenRectSchema(const QString &description);

} // namespace KorvanZizo
