#include "automation/KorvanZizoProfileValidator.h"

#include "automation/KorvanZizoAssetNameRules.h"
#include "automation/KorvanZizoGraphValidation.h"
#include "automation/KorvanZizoValueText.h"
#include "automation/KorvanZizoValueTypeValidation.h"

#include <cmath>

namespace KorvanZizo {

namespace {

const QString kStuckRecoveryPath = QStringLiteral("profile.settings.navigation.stuckRecovery");
const QString kStuckRecoveryCode = QStringLiteral("navigation.invalidStuckRecovery");

void appendStuckRecoveryIssue(QJsonArray *issues, const QString &suffix, const QString &message)
{
    issues->append(validationIssue(kStuckRecoveryPath + suffix, message, {}, {}, kStuckRecoveryCode));
}

// A JSON number that is a 32-bit whole number; 0 for anything else.
int wholeNumberOrZero(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    return isWholeNumber(number) ? int(std::floor(number)) : 0;
}

bool parseBoundedWholeNumber(const QJsonObject &isolation, const QString &key, int maximum, int *out,
                             QString *error, QString *errorField)
{
    const QJsonValue value = isolation.value(key);
    if (value.isUndefined())
        return true;
    const double number = value.toDouble();
    if (!value.isDouble() || !std::isfinite(number) || !isWholeNumber(number) || number < 1 || number > maximum) {
        if (error)
            *error = QStringLiteral("Value must be a whole number from 1 to %1").arg(maximum);
        if (errorField)
            *errorField = QStringLiteral("settings.navigation.targetIsolation.") + key;
        return false;
    }
    *out = int(std::floor(number));
    return true;
}

QString textAt(const QJsonObject &object, const QString &key)
{
    return object.value(key).toString().trimmed();
}

void appendStructuralIssues(const QJsonArray &flows, const KorvanZizoProfileValidationOptions &options,
                            QJsonArray *issues)
{
    for (qsizetype f = 0; f < flows.size(); ++f) {
        const QString flowPath = QStringLiteral("profile.flows[%1]").arg(f);
        if (!flows.at(f).isObject()) {
            issues->append(validationIssue(flowPath, QStringLiteral("Each flow must be an object")));
            continue;
        }
        const QJsonObject flow = flows.at(f).toObject();
        if (textAt(flow, QStringLiteral("id")).isEmpty())
            issues->append(
                validationIssue(flowPath + QStringLiteral(".id"), QStringLiteral("Each flow must contain id")));
        if (options.validateConfigNames)
            appendConfigNameValidationIssue(issues, flowPath + QStringLiteral(".name"),
                                            flow.value(QStringLiteral("name")).toString());
        const QJsonValue nodesValue = flow.value(QStringLiteral("nodes"));
        if (!nodesValue.isArray()) {
            issues->append(validationIssue(flowPath + QStringLiteral(".nodes"),
                                           QStringLiteral("Each flow must contain nodes array")));
            continue;
        }
        const QJsonArray nodes = nodesValue.toArray();
        for (qsizetype n = 0; n < nodes.size(); ++n) {
            const QString nodePath = flowPath + QStringLiteral(".nodes[%1]").arg(n);
            if (!nodes.at(n).isObject()) {
                issues->append(validationIssue(nodePath, QStringLiteral("Each node must be an object")));
                continue;
            }
            const QJsonObject node = nodes.at(n).toObject();
            if (textAt(node, QStringLiteral("id")).isEmpty())
                issues->append(
                    validationIssue(nodePath + QStringLiteral(".id"), QStringLiteral("Each node must contain id")));
            if (textAt(node, QStringLiteral("type")).isEmpty())
                issues->append(
                    validationIssue(nodePath + QStringLiteral(".type"), QStringLiteral("Each node must contain type")));
        }
    }
}

} // namespace

QJsonObject validationIssue(const QString &fieldPath, const QString &message, const QString &value,
                            const QString &suggestedValue, const QString &code, const QJsonObject &context)
{
    QJsonObject issue = context;
    issue.insert(QStringLiteral("fieldPath"), fieldPath);
    issue.insert(QStringLiteral("message"), message);
    if (!code.isEmpty())
        issue.insert(QStringLiteral("code"), code);
    if (!value.isEmpty())
        issue.insert(QStringLiteral("value"), value);
    if (!suggestedValue.isEmpty())
        issue.insert(QStringLiteral("suggestedValue"), suggestedValue);
    return issue;
}

QString suggestedConfigName(const QString &name)
{
    QString suggestion;
    const QList<uint> codePoints = name.trimmed().toUcs4();
    for (const uint codePoint : codePoints) {
        if (KorvanZizoAssetNameRules::isPlainNameCodePoint(char32_t(codePoint))) {
            const char32_t single[] = {char32_t(codePoint)};
            suggestion += QString::fromUcs4(single, 1);
        } else {
            suggestion += QLatin1Char('_');
        }
    }
    while (suggestion.contains(QLatin1String("__")))
        suggestion.replace(QLatin1String("__"), QLatin1String("_"));
    suggestion = suggestion.trimmed();
    const auto isEdge = [](QChar c) { return c == QLatin1Char('_') || c == QLatin1Char('-'); };
    qsizetype start = 0;
    while (start < suggestion.size() && isEdge(suggestion.at(start)))
        ++start;
    qsizetype end = suggestion.size();
    while (end > start && isEdge(suggestion.at(end - 1)))
        --end;
    suggestion = suggestion.mid(start, end - start);
    return suggestion.isEmpty() ? QStringLiteral("profile") : suggestion;
}

void appendConfigNameValidationIssue(QJsonArray *issues, const QString &fieldPath, const QString &name)
{
    if (!issues)
        return;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || KorvanZizoAssetNameRules::isValidKorvanZizoAssetName(trimmed))
        return;
    issues->append(validationIssue(fieldPath, KorvanZizoAssetNameRules::automationAssetNameError(trimmed), trimmed,
                                   suggestedConfigName(trimmed)));
}

void appendStuckRecoveryValidationIssues(const QJsonObject &profile, QJsonArray *issues)
{
    if (!issues)
        return;
    const QJsonObject navigation = profile.value(QStringLiteral("settings"))
                                       .toObject()
                                       .value(QStringLiteral("navigation"))
                                       .toObject();
    const QJsonValue value = navigation.value(QStringLiteral("stuckRecovery"));
    if (value.isUndefined())
        return;
    if (!value.isObject()) {
        appendStuckRecoveryIssue(issues, {}, QStringLiteral("stuckRecovery must be an object"));
        return;
    }
    const QJsonObject recovery = value.toObject();
    const QString type = recovery.value(QStringLiteral("type")).toString();
    if (type != QLatin1String("none") && type != QLatin1String("key") && type != QLatin1String("macro")
        && type != QLatin1String("joystickSequence")) {
        appendStuckRecoveryIssue(issues, QStringLiteral(".type"), QStringLiteral("stuckRecovery type is unsupported"));
        return;
    }
    if (!recovery.contains(QStringLiteral("escalationAction")))
        return;
    if (type != QLatin1String("joystickSequence")) {
        appendStuckRecoveryIssue(issues, QStringLiteral(".escalationAction"),
                                 QStringLiteral("escalationAction is only valid for joystickSequence"));
        return;
    }
    const QJsonObject action = recovery.value(QStringLiteral("escalationAction")).toObject();
    const QString actionType = action.value(QStringLiteral("type")).toString();
    if (actionType == QLatin1String("macro")) {
        const QJsonObject macro = action.value(QStringLiteral("macro")).toObject();
        if (textAt(macro, QStringLiteral("profileId")).isEmpty()
            && textAt(macro, QStringLiteral("profileName")).isEmpty())
            appendStuckRecoveryIssue(issues, QStringLiteral(".escalationAction.macro"),
                                     QStringLiteral("recovery macro requires profileId or profileName"));
    } else if (actionType == QLatin1String("key")) {
        const QJsonObject key = action.value(QStringLiteral("key")).toObject();
        if (wholeNumberOrZero(key.value(QStringLiteral("keyCode"))) < 1)
            appendStuckRecoveryIssue(issues, QStringLiteral(".escalationAction.key.keyCode"),
                                     QStringLiteral("recovery keyCode must be greater than zero"));
    } else {
        appendStuckRecoveryIssue(issues, QStringLiteral(".escalationAction.type"),
                                 QStringLiteral("escalationAction type must be key or macro"));
    }
}

bool korvanZizoParseTargetIsolationSettings(const QJsonObject &settings, KorvanZizoTargetIsolationSettings *out,
                                            QString *error, QString *errorField)
{
    if (error)
        error->clear();
    if (errorField)
        errorField->clear();
    KorvanZizoTargetIsolationSettings parsed;
    const QJsonValue navigation = settings.value(QStringLiteral("navigation"));
    if (!navigation.isUndefined() && !navigation.isObject()) {
        if (error)
            *error = QStringLiteral("Navigation settings must be an object");
        if (errorField)
            *errorField = QStringLiteral("settings.navigation");
        return false;
    }
    const QJsonValue isolationValue = navigation.toObject().value(QStringLiteral("targetIsolation"));
    if (!isolationValue.isUndefined()) {
        if (!isolationValue.isObject()) {
            if (error)
                *error = QStringLiteral("Target isolation settings must be an object");
            if (errorField)
                *errorField = QStringLiteral("settings.navigation.targetIsolation");
            return false;
        }
        const QJsonObject isolation = isolationValue.toObject();
        const QJsonValue enabled = isolation.value(QStringLiteral("enabled"));
        if (!enabled.isUndefined()) {
            if (!enabled.isBool()) {
                if (error)
                    *error = QStringLiteral("Target isolation enabled must be a boolean");
                if (errorField)
                    *errorField = QStringLiteral("settings.navigation.targetIsolation.enabled");
                return false;
            }
            parsed.enabled = enabled.toBool();
        }
        if (!parseBoundedWholeNumber(isolation, QStringLiteral("attempts"), kTargetIsolationMaxAttempts,
                                     &parsed.attempts, error, errorField)
            || !parseBoundedWholeNumber(isolation, QStringLiteral("durationSeconds"),
                                        kTargetIsolationMaxDurationSeconds, &parsed.durationSeconds, error,
                                        errorField))
            return false;
    }
    if (out)
        *out = parsed;
    return true;
}

QJsonArray validateKorvanZizoProfile(const QJsonObject &profile, const KorvanZizoProfileValidationOptions &options)
{
    QJsonArray issues;
    appendStuckRecoveryValidationIssues(profile, &issues);

    QString error;
    QString errorField;
    if (!korvanZizoParseTargetIsolationSettings(profile.value(QStringLiteral("settings")).toObject(), nullptr, &error,
                                                &errorField))
        issues.append(validationIssue(QStringLiteral("profile.") + errorField, error, {}, {},
                                      QStringLiteral("navigation.invalidTargetIsolation")));

    if (options.validateConfigNames)
        appendConfigNameValidationIssue(&issues, QStringLiteral("profile.name"),
                                        profile.value(QStringLiteral("name")).toString());

    if (profile.contains(QStringLiteral("assets"))) {
        const QJsonValue assets = profile.value(QStringLiteral("assets"));
        if (!assets.isArray()) {
            issues.append(
                validationIssue(QStringLiteral("profile.assets"), QStringLiteral("profile.assets must be an array")));
        } else {
            const QJsonArray entries = assets.toArray();
            for (qsizetype i = 0; i < entries.size(); ++i) {
                const QString path = QStringLiteral("profile.assets[%1]").arg(i);
                if (!entries.at(i).isObject()) {
                    issues.append(validationIssue(path, QStringLiteral("Each profile asset must be an object")));
                    continue;
                }
                if (options.validateConfigNames)
                    appendConfigNameValidationIssue(&issues, path + QStringLiteral(".name"),
                                                    entries.at(i).toObject().value(QStringLiteral("name")).toString());
            }
        }
    }

    const QJsonValue flows = profile.value(QStringLiteral("flows"));
    if (!flows.isArray()) {
        issues.append(
            validationIssue(QStringLiteral("profile.flows"), QStringLiteral("Profile must contain a flows array")));
        return issues;
    }
    appendStructuralIssues(flows.toArray(), options, &issues);
    if (options.validateTransitions)
        appendTransitionValidationIssues(profile, &issues);
    if (options.validateTransitions || options.validateCallableSubflows)
        appendCallableSubflowValidationIssues(profile, &issues);
    if (options.validateNodeValueTypes)
        appendNodeValueTypeValidationIssues(profile, options.nodeSchema, &issues);
    return issues;
}

QString firstKorvanZizoProfileValidationError(const QJsonArray &issues, const QString &fallback)
{
    if (issues.isEmpty())
        return fallback;
    const QJsonObject first = issues.first().toObject();
    const QString path = first.value(QStringLiteral("fieldPath")).toString();
    const QString message = first.value(QStringLiteral("message")).toString();
    return path.isEmpty() ? message : QStringLiteral("%1 is invalid: %2").arg(path, message);
}

} // namespace KorvanZizo
