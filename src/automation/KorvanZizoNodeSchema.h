#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QString>

namespace KorvanZizo {

// The node schema compiled into the program: every node type with its
// parameters, outputs, transitions and runtime support.
inline constexpr char kKorvanZizoNodeSchemaResource[] = ":/Korvan/src/automation/prompts/korvan_zizo_node_schema.json";

// Reads the schema document whole and parses it as one JSON object. An
// unreadable file or one that is not a JSON object gives an empty object and
// the reason in `error`. The path defaults to the compiled-in resource.
QJsonObject readKorvanZizoNodeSchema(QString *error = nullptr,
                                     const QString &path = QLatin1String(kKorvanZizoNodeSchemaResource));

} // namespace KorvanZizo
