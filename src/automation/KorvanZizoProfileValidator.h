#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

namespace KorvanZizo {

// Families of checks a caller asks for; everything off by default.
struct KorvanZizoProfileValidationOptions
{
    bool validateConfigNames = false;
    bool validateTransitions = false;
    bool validateCallableSubflows = false;
    bool validateNodeValueTypes = false;
    // The node schema document; only the value-type checks read it.
    QJsonObject nodeSchema;
};

// "settings"."navigation"."targetIsolation" as a run uses it.
struct KorvanZizoTargetIsolationSettings
{
    bool enabled = false;
    int attempts = 3;
    int durationSeconds = 60;
};

inline constexpr int kTargetIsolationMaxAttempts = 100;
inline constexpr int kTargetIsolationMaxDurationSeconds = 86400;

// Every problem of the document as issue objects ({"fieldPath", "message"}
// plus "code", "value", "suggestedValue" and context keys where they apply),
// in the order the checks run. Never fails, never changes the document.
QJsonArray validateKorvanZizoProfile(const QJsonObject &profile, const KorvanZizoProfileValidationOptions &options);

// "<fieldPath> is invalid: <message>" of the first issue (the message alone
// without a path), or the fallback when there is none.
QString firstKorvanZizoProfileValidationError(const QJsonArray &issues, const QString &fallback);

// Parses the target isolation block of a profile's "settings". On failure
// out is untouched, and error / errorField (relative to the profile, e.g.
// "settings.navigation.targetIsolation.attempts") describe the first problem.
bool korvanZizoParseTargetIsolationSettings(const QJsonObject &settings, KorvanZizoTargetIsolationSettings *out,
                                            QString *error, QString *errorField);

// One issue object: the context, then "fieldPath" and "message", then "code",
// "value" and "suggestedValue" only when not empty.
QJsonObject validationIssue(const QString &fieldPath, const QString &message, const QString &value = {},
                            const QString &suggestedValue = {}, const QString &code = {},
                            const QJsonObject &context = {});

void appendConfigNameValidationIssue(QJsonArray *issues, const QString &fieldPath, const QString &name);
void appendStuckRecoveryValidationIssues(const QJsonObject &profile, QJsonArray *issues);

// A replacement for an invalid name: other characters become single "_",
// leading and trailing "_" and "-" go, "profile" when nothing is left.
QString suggestedConfigName(const QString &name);

} // namespace KorvanZizo
