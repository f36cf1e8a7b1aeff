#include "app/ConfigNameValidator.h"

#include <QtCore/QChar>

namespace {

bool isAllowedCodePoint(char32_t codePoint)
{
    if (codePoint < 0x80) {
        return (codePoint >= U'0' && codePoint <= U'9') || (codePoint >= U'a' && codePoint <= U'z')
               || (codePoint >= U'A' && codePoint <= U'Z') || codePoint == U'_' || codePoint == U'-';
    }
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

} // namespace

bool ConfigNameValidator::isValidConfigName(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    // Walk by code point so characters outside the basic plane are judged whole.
    const QList<uint> codePoints = trimmed.toUcs4();
    for (const uint codePoint : codePoints) {
        if (!isAllowedCodePoint(char32_t(codePoint)))
            return false;
    }
    return true;
}

QString ConfigNameValidator::configNameError(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("Name is required.");
    if (isValidConfigName(name))
        return {};
    return QStringLiteral("Name can only contain letters, numbers, _ or -.");
}
