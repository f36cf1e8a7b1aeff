#include "automation/KorvanZizoAssetNameRules.h"

#include "app/ConfigNameValidator.h"

#include <QtCore/QChar>

namespace KorvanZizo {

bool KorvanZizoAssetNameRules::isValidKorvanZizoAssetName(const QString &name)
{
    return ConfigNameValidator::isValidConfigName(name);
}

QString KorvanZizoAssetNameRules::automationAssetNameError(const QString &name)
{
    return ConfigNameValidator::configNameError(name);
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
