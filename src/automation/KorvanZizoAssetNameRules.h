#pragma once

#include <QtCore/QString>

namespace KorvanZizo {

// Names of Zizo assets, profiles and flows follow the application's one rule
// for names of stored configurations.
class KorvanZizoAssetNameRules
{
public:
    KorvanZizoAssetNameRules() = delete;

    static bool isValidKorvanZizoAssetName(const QString &name);
    // The rule's message for the name; empty for a valid name.
    static QString automationAssetNameError(const QString &name);

    // What asset ids and suggested names keep: ASCII letters and digits, "_",
    // "-", and letters or numbers of other scripts; never a separator, a dot,
    // a blank or a control character.
    static bool isPlainNameCodePoint(char32_t codePoint);
};

} // namespace KorvanZizo
