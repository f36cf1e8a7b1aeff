#include "automation/KorvanZizoRedaction.h"

#include "automation/KorvanZizoStepDetail.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>

namespace KorvanZizo {

namespace {

const QString kRedacted = QString::fromLatin1(kRedactedText);

bool mayHoldUrlQuery(const QString &text)
{
    return text.contains(QLatin1String("://")) && text.contains(QLatin1Char('?'));
}

const QRegularExpression &urlQueryPattern()
{
    // scheme://authority-and-path ? query (up to a blank, quote or fragment)
    static const QRegularExpression pattern(
        QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*://[^\s?#"'<>]*)\?[^\s#"'<>]*)"));
    return pattern;
}

QJsonValue redactHeaders(const QJsonValue &headers, bool *changed)
{
    if (headers.isArray()) {
        QJsonArray array = headers.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            QJsonObject header = array.at(i).toObject();
            if (!array.at(i).isObject() || !header.contains(QStringLiteral("value")))
                continue;
            header.insert(QStringLiteral("value"), kRedacted);
            array[i] = header;
            *changed = true;
        }
        return array;
    }
    if (headers.isObject()) {
        QJsonObject object = headers.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            it.value() = kRedacted;
            *changed = true;
        }
        return object;
    }
    return headers;
}

QJsonValue redact(const QJsonValue &value, bool *changed)
{
    if (value.isString()) {
        const QString text = value.toString();
        if (!mayHoldUrlQuery(text))
            return value;
        const QString redacted = redactUrlQueriesInText(text);
        if (redacted == text)
            return value;
        *changed = true;
        return redacted;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        QJsonObject result;
        bool anyChange = false;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            bool memberChanged = false;
            const QJsonValue member = it.key() == QLatin1String("headers") ? redactHeaders(it.value(), &memberChanged)
                                                                          : redact(it.value(), &memberChanged);
            anyChange = anyChange || memberChanged;
            result.insert(it.key(), member);
        }
        if (!anyChange)
            return value;
        *changed = true;
        return result;
    }
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        QJsonArray result;
        bool anyChange = false;
        for (const QJsonValue &element : array) {
            bool elementChanged = false;
            result.append(redact(element, &elementChanged));
            anyChange = anyChange || elementChanged;
        }
        if (!anyChange)
            return value;
        *changed = true;
        return result;
    }
    return value;
}

// Most step details carry nothing to redact; finding that out is cheaper
// than rebuilding the JSON.
bool holdsSecrets(const QJsonValue &value)
{
    if (value.isString())
        return mayHoldUrlQuery(value.toString());
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (it.key() == QLatin1String("headers") || holdsSecrets(it.value()))
                return true;
        }
        return false;
    }
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (const QJsonValue &element : array) {
            if (holdsSecrets(element))
                return true;
        }
    }
    return false;
}

void redactObject(QJsonObject &object)
{
    if (object.isEmpty() || !holdsSecrets(object))
        return;
    bool changed = false;
    const QJsonValue redacted = redact(object, &changed);
    if (changed)
        object = redacted.toObject();
}

} // namespace

QString redactUrlQuery(const QString &url)
{
    const qsizetype query = url.indexOf(QLatin1Char('?'));
    if (query < 0)
        return url;
    const qsizetype fragment = url.indexOf(QLatin1Char('#'), query);
    QString result = url.left(query + 1) + kRedacted;
    if (fragment >= 0)
        result += url.mid(fragment);
    return result;
}

QString redactUrlQueriesInText(const QString &text)
{
    if (!mayHoldUrlQuery(text))
        return text;
    QString result = text;
    result.replace(urlQueryPattern(), QStringLiteral("\\1?") + kRedacted);
    return result;
}

QJsonValue redactJsonSecrets(const QJsonValue &value)
{
    bool changed = false;
    return redact(value, &changed);
}

void redactStepDetailSecrets(KorvanZizoStepDetail &step)
{
    redactObject(step.inputData);
    redactObject(step.runtimeParams);
    redactObject(step.actionData);
    redactObject(step.metadata);
    step.actionSummary = redactUrlQueriesInText(step.actionSummary);
    step.errorMessage = redactUrlQueriesInText(step.errorMessage);
}

} // namespace KorvanZizo
