#include "automation/KorvanZizoDataValues.h"

#include "automation/KorvanZizoValueText.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>

namespace KorvanZizo {

namespace {

constexpr qsizetype kSummaryTextLimit = 160;
constexpr qsizetype kSummaryTextKept = 157;

// A base-10 whole number within the 32-bit signed range, at least 0 and below
// size. Signs and blanks are not digits.
bool readElementIndex(const QString &piece, qsizetype size, qsizetype *index)
{
    for (const QChar c : piece) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    const qint32 parsed = piece.toInt(&ok, 10);
    if (!ok || parsed >= size)
        return false;
    *index = parsed;
    return true;
}

} // namespace

bool readRelativePath(const QJsonValue &root, const QString &path, QJsonValue *value)
{
    const QString trimmed = path.trimmed();
    QJsonValue current = root;
    if (trimmed != QLatin1String("$")) {
        const QStringList pieces = trimmed.split(QLatin1Char('.'), Qt::SkipEmptyParts);
        for (const QString &piece : pieces) {
            if (current.isArray()) {
                const QJsonArray array = current.toArray();
                if (piece == QLatin1String("length")) {
                    current = double(array.size());
                    continue;
                }
                qsizetype index = 0;
                if (!readElementIndex(piece, array.size(), &index))
                    return false;
                current = array.at(index);
            } else if (current.isObject()) {
                const QJsonObject object = current.toObject();
                const auto it = object.constFind(piece);
                if (it == object.constEnd())
                    return false;
                current = it.value();
            } else {
                return false;
            }
        }
    }
    if (value)
        *value = current;
    return true;
}

bool valuesLooselyEqual(const QJsonValue &a, const QJsonValue &b)
{
    const QString textA = jsonValueText(a);
    const QString textB = jsonValueText(b);
    double numberA = 0.0;
    double numberB = 0.0;
    if (parseNumberText(textA, &numberA) && parseNumberText(textB, &numberB))
        return nearlyEqual(numberA, numberB);
    return textA == textB;
}

QString jsonKindName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Array:
        return QStringLiteral("array");
    case QJsonValue::Object:
        return QStringLiteral("object");
    case QJsonValue::String:
        return QStringLiteral("string");
    case QJsonValue::Double:
        return QStringLiteral("number");
    case QJsonValue::Bool:
        return QStringLiteral("boolean");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("undefined");
}

QString compactJsonElementText(const QJsonValue &value)
{
    const QJsonArray wrapper{value.isUndefined() ? QJsonValue(QJsonValue::Null) : value};
    QByteArray text = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
    if (text.size() > 1 && text.startsWith('[') && text.endsWith(']'))
        text = text.mid(1, text.size() - 2);
    return QString::fromUtf8(text);
}

QString summaryValueText(const QJsonValue &value)
{
    const QString text = compactJsonElementText(value);
    if (text.size() > kSummaryTextLimit)
        return text.left(kSummaryTextKept) + QStringLiteral("...");
    return text;
}

} // namespace KorvanZizo
