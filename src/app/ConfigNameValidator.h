#pragma once

#include <QtCore/QString>

// The one rule for names the user gives to stored configurations (key-mapping
// profiles and layers, macro profiles, navigation maps, Zizo assets).
// Pure functions, safe on any thread.
class ConfigNameValidator
{
public:
    ConfigNameValidator() = delete;

    // Decided on the trimmed name: letters and numbers of any script,
    // combining marks, "_" and "-"; nothing else, and not empty.
    static bool isValidConfigName(const QString &name);
    // The message for the user; empty when the name is acceptable.
    static QString configNameError(const QString &name);
};
