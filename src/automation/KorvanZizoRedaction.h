#pragma once

#include <QtCore/QJsonValue>
#include <QtCore/QString>

namespace KorvanZizo {

struct KorvanZizoStepDetail;

// Stands in for a secret in step details and logs.
inline constexpr char kRedactedText[] = "<redacted>";

// "https://host/path?token=1#top" -> "https://host/path?<redacted>#top".
QString redactUrlQuery(const QString &url);
// Redacts the query of every URL found in a free text.
QString redactUrlQueriesInText(const QString &text);
// HTTP header values (a "headers" array of {"name", "value"} or an object of
// name -> value) and URL query strings anywhere in a JSON value.
QJsonValue redactJsonSecrets(const QJsonValue &value);
// Applies the above to every text and JSON field of a step detail that may
// carry request data.
void redactStepDetailSecrets(KorvanZizoStepDetail &step);

} // namespace KorvanZizo
