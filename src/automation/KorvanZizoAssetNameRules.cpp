#include "automation/KorvanZizoAssetNameRules.h"

#include <QtCore/QChar>

namespace KorvanZizo {

// The application's name rule (letters and numbers of any script, combining
// marks, "_" and "-") is not part of the application core yet; until it is,
// a name only has to be non-blank. Both functions then forward to it.
bool KorvanZizoAssetNameRules::isValidKorvanZizoAssetName(const QString &name)
{
    return !name.trimmed().isEmpty();
}

QString KorvanZizoAssetNameRules::automationAssetNameError(const QString &name)
{
    return name.trimmed().isEmpty() ? QStringLiteral("Name is required.") : QString();
}

bool KorvanZizoAssetNameRules::isPlainNameCodePoint(char32_t codePoint)
{
    if (codePoint < 0x80) {
        return (codePoint >= U'0' && codePoint <= U'9') || (codePoint >= U'a' && codePoint <= U'z')
            || (codePoint >= U'A' && codePoint <= U'Z') || codePoint == U'_' || codePoint == U'-';
    }
    return QChar::isLetterOrNumber(codePoint);
}

} // namespace KorvanZizo
