#include "automation/KorvanZizoProfileDocument.h"

#include "automation/KorvanZizoRunDuration.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonParseError>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

namespace KorvanZizo {

namespace {

const QString kFlows = QStringLiteral("flows");
const QString kNodes = QStringLiteral("nodes");
const QString kId = QStringLiteral("id");
const QString kSettings = QStringLiteral("settings");
const QString kTransitions = QStringLiteral("transitions");
const QString kTransitionSemantics = QStringLiteral("transitionSemanticsVersion");

const QRegularExpression &stableProfileIdPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        "^profile_[0-9a-f]{8}_[0-9a-f]{4}_4[0-9a-f]{3}_[89ab][0-9a-f]{3}_[0-9a-f]{12}$"));
    return pattern;
}

const QRegularExpression &stableZizoIdPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        "^zizo_[0-9a-f]{8}_[0-9a-f]{4}_4[0-9a-f]{3}_[89ab][0-9a-f]{3}_[0-9a-f]{12}$"));
    return pattern;
}

QString uuidSuffix()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().replace(QLatin1Char('-'), QLatin1Char('_'));
}

// Reference -> final flow id: the alias of the reference as stored, else of
// its trimmed form, else the trimmed form itself when it is a final id.
QString resolvedZizoReference(const QString &reference, const QHash<QString, QString> &aliases,
                              const QSet<QString> &finalIds)
{
    if (const auto it = aliases.constFind(reference); it != aliases.constEnd())
        return *it;
    const QString trimmed = reference.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (const auto it = aliases.constFind(trimmed); it != aliases.constEnd())
        return *it;
    return finalIds.contains(trimmed) ? trimmed : QString();
}

} // namespace

bool KorvanZizoProfileDocument::parseProfileDocument(const QByteArray &bytes, QJsonObject *profile, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("Invalid flow profile JSON: %1").arg(parseError.errorString());
        return false;
    }
    if (!document.isObject()) {
        if (error)
            *error = QStringLiteral("Zizo profile root must be a JSON object");
        return false;
    }
    const QJsonObject root = document.object();
    if (!root.value(kFlows).isArray()) {
        if (error)
            *error = QStringLiteral("Zizo profile must contain a flows array");
        return false;
    }
    if (profile)
        *profile = root;
    return true;
}

bool KorvanZizoProfileDocument::isStableProfileId(const QString &id)
{
    return stableProfileIdPattern().match(id).hasMatch();
}

bool KorvanZizoProfileDocument::isStableZizoId(const QString &id)
{
    return stableZizoIdPattern().match(id).hasMatch();
}

QString KorvanZizoProfileDocument::newStableProfileId()
{
    return QStringLiteral("profile_") + uuidSuffix();
}

QString KorvanZizoProfileDocument::newStableZizoId()
{
    return QStringLiteral("zizo_") + uuidSuffix();
}

int KorvanZizoProfileDocument::transitionSemanticsVersion(const QJsonObject &profile)
{
    const QJsonValue value = profile.value(kTransitionSemantics);
    if (!value.isDouble())
        return 0;
    const double version = value.toDouble();
    if (!std::isfinite(version) || version != std::floor(version))
        return 0;
    // Versions past the int range still mean "current semantics"; clamping
    // keeps a huge number from wrapping to a legacy one.
    return int(std::clamp(version, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

bool KorvanZizoProfileDocument::isObservationNodeType(const QString &trimmedType)
{
    return trimmedType == QLatin1String("ui.find") || trimmedType == QLatin1String("ui.parse")
        || trimmedType == QLatin1String("vision.ocr") || trimmedType == QLatin1String("vision.match")
        || trimmedType == QLatin1String("vision.detect");
}

QJsonObject KorvanZizoProfileDocument::defaultProfileSettings()
{
    const QJsonObject overlay{
        {QStringLiteral("opacity"), 0.92},
        {QStringLiteral("center"), QJsonObject{{QStringLiteral("x"), 0.76}, {QStringLiteral("y"), 0.24}}},
        {QStringLiteral("widthRatio"), 0.46},
        {QStringLiteral("collapsed"), false},
    };
    return QJsonObject{
        {QStringLiteral("runtimeLog"),
         QJsonObject{{QStringLiteral("showRuntimeParameters"), false}, {QStringLiteral("showNodeRuntimeDetails"), true}}},
        {QStringLiteral("visualFeedback"),
         QJsonObject{{QStringLiteral("showGestures"), true},
                     {QStringLiteral("showNavigationOverlay"), false},
                     {QStringLiteral("navigationOverlay"), overlay}}},
        {QStringLiteral("navigation"),
         QJsonObject{{QStringLiteral("stuckDetection"), QJsonObject{{QStringLiteral("sensitivity"), QStringLiteral("balanced")}}},
                     {QStringLiteral("stuckRecovery"), QJsonObject{{QStringLiteral("type"), QStringLiteral("none")}}}}},
        {QStringLiteral("execution"), KorvanZizoRunDuration::defaultExecutionSettings()},
        {QStringLiteral("defaultTimeoutMs"), 10000},
        {QStringLiteral("defaultIntervalMs"), 800},
        {QStringLiteral("defaultMinScore"), 0.82},
        {QStringLiteral("defaultNodeDelayMs"), 500},
        {QStringLiteral("stopOnFailure"), true},
    };
}

QJsonObject KorvanZizoProfileDocument::mergedProfileSettings(const QJsonValue &settings)
{
    static const QSet<QString> groups{QStringLiteral("runtimeLog"), QStringLiteral("visualFeedback"),
                                      QStringLiteral("execution"), QStringLiteral("navigation")};
    QJsonObject merged = defaultProfileSettings();
    const QJsonObject given = settings.toObject();
    for (auto it = given.constBegin(); it != given.constEnd(); ++it) {
        if (groups.contains(it.key()) && it.value().isObject()) {
            QJsonObject group = merged.value(it.key()).toObject();
            const QJsonObject members = it.value().toObject();
            for (auto member = members.constBegin(); member != members.constEnd(); ++member)
                group.insert(member.key(), member.value());
            merged.insert(it.key(), group);
        } else {
            merged.insert(it.key(), it.value());
        }
    }
    return merged;
}

QJsonObject KorvanZizoProfileDocument::profileAssetIdentity(const QJsonObject &asset, const QString &fallbackId,
                                                           const QString &fallbackType)
{
    QString id = asset.value(kId).toString().trimmed();
    if (id.isEmpty())
        id = fallbackId.trimmed();
    QString name = asset.value(QStringLiteral("name")).toString().trimmed();
    if (name.isEmpty())
        name = id;
    QString type = asset.value(QStringLiteral("type")).toString().trimmed();
    if (type.isEmpty())
        type = fallbackType.trimmed();
    return QJsonObject{{kId, id}, {QStringLiteral("name"), name}, {QStringLiteral("type"), type}};
}

KorvanZizoProfileNormalizationResult KorvanZizoProfileDocument::normalizeTransitionSemantics(const QJsonObject &profile)
{
    KorvanZizoProfileNormalizationResult result;
    result.profile = profile;
    if (transitionSemanticsVersion(profile) > 1)
        return result;

    QJsonArray flows;
    const QJsonArray storedFlows = profile.value(kFlows).toArray();
    for (const QJsonValue &flowValue : storedFlows) {
        QJsonObject flow = flowValue.toObject();
        QJsonArray nodes;
        const QJsonArray storedNodes = flow.value(kNodes).toArray();
        for (const QJsonValue &nodeValue : storedNodes) {
            if (!nodeValue.isObject()) {
                nodes.append(nodeValue);
                continue;
            }
            QJsonObject node = nodeValue.toObject();
            if (isObservationNodeType(node.value(QStringLiteral("type")).toString().trimmed())) {
                QJsonObject transitions = node.value(kTransitions).toObject();
                const QString failure = transitions.value(QStringLiteral("failure")).toString().trimmed();
                const QString noResult = transitions.value(QStringLiteral("noResult")).toString().trimmed();
                if (!failure.isEmpty() && noResult.isEmpty()) {
                    transitions.insert(QStringLiteral("noResult"), failure);
                    node.insert(kTransitions, transitions);
                }
            }
            nodes.append(node);
        }
        flow.insert(kNodes, nodes);
        flows.append(flow);
    }
    if (profile.contains(kFlows))
        result.profile.insert(kFlows, flows);
    result.profile.insert(kTransitionSemantics, kCurrentTransitionSemanticsVersion);
    result.changed = true;
    return result;
}

QJsonObject KorvanZizoProfileDocument::profileWithStableIdentity(const QJsonObject &profile, bool *changed)
{
    QJsonObject result = profile;
    const QJsonValue stored = profile.value(kId);
    QString id = stored.toString().trimmed();
    if (!isStableProfileId(id))
        id = newStableProfileId();
    const bool differs = !stored.isString() || stored.toString() != id;
    if (differs)
        result.insert(kId, id);
    if (changed)
        *changed = differs;
    return result;
}

KorvanZizoProfileNormalizationResult KorvanZizoProfileDocument::normalizeZizoIdentity(const QJsonObject &profile)
{
    KorvanZizoProfileNormalizationResult result;
    result.profile = profileWithStableIdentity(profile, &result.changed);

    QSet<QString> finalIds;
    QHash<QString, QString> &aliases = result.zizoIdAliases;
    QJsonArray flows = result.profile.value(kFlows).toArray();
    QString firstFinalId;
    for (qsizetype i = 0; i < flows.size(); ++i) {
        QJsonObject flow = flows.at(i).toObject();
        const QString stored = flow.value(kId).toString();
        const QString trimmed = stored.trimmed();
        QString finalId;
        if (isStableZizoId(trimmed) && !finalIds.contains(trimmed)) {
            finalId = trimmed;
        } else {
            do {
                finalId = newStableZizoId();
            } while (finalIds.contains(finalId));
        }
        if (finalId != stored || !flow.value(kId).isString()) {
            flow.insert(kId, finalId);
            result.changed = true;
        }
        finalIds.insert(finalId);
        if (firstFinalId.isEmpty())
            firstFinalId = finalId;
        if (!isStableZizoId(stored) && stored != finalId) {
            if (!stored.isEmpty() && !aliases.contains(stored))
                aliases.insert(stored, finalId);
            if (!isStableZizoId(trimmed) && !trimmed.isEmpty() && trimmed != finalId && !aliases.contains(trimmed))
                aliases.insert(trimmed, finalId);
        }
        flows[i] = flow;
    }

    const QString defaultKey = QStringLiteral("defaultZizoId");
    const QString storedDefault = result.profile.value(defaultKey).toString();
    QString resolvedDefault = resolvedZizoReference(storedDefault, aliases, finalIds);
    if (resolvedDefault.isEmpty() && !flows.isEmpty())
        resolvedDefault = firstFinalId;
    if (!flows.isEmpty() && resolvedDefault != storedDefault) {
        result.profile.insert(defaultKey, resolvedDefault);
        result.changed = true;
    }

    const QString agentKey = QStringLiteral("androidAgent");
    QJsonObject agent = result.profile.value(agentKey).toObject();
    QJsonObject monitor = agent.value(QStringLiteral("monitor")).toObject();
    if (!monitor.isEmpty()) {
        bool replaced = false;
        for (const QString &key : {QStringLiteral("setupZizoId"), QStringLiteral("loopZizoId")}) {
            const QString storedRef = monitor.value(key).toString();
            const QString resolved = resolvedZizoReference(storedRef, aliases, finalIds);
            if (!resolved.isEmpty() && resolved != storedRef) {
                monitor.insert(key, resolved);
                replaced = true;
            }
        }
        if (replaced) {
            agent.insert(QStringLiteral("monitor"), monitor);
            result.profile.insert(agentKey, agent);
            result.changed = true;
        }
    }

    for (qsizetype i = 0; i < flows.size(); ++i) {
        QJsonObject flow = flows.at(i).toObject();
        QJsonArray nodes = flow.value(kNodes).toArray();
        for (qsizetype n = 0; n < nodes.size(); ++n) {
            QJsonObject node = nodes.at(n).toObject();
            QJsonObject params = node.value(QStringLiteral("params")).toObject();
            const QJsonValue zizoId = params.value(QStringLiteral("zizoId"));
            if (zizoId.isUndefined())
                continue;
            const QString resolved = resolvedZizoReference(zizoId.toString(), aliases, finalIds);
            if (!resolved.isEmpty() && resolved != zizoId.toString()) {
                params.insert(QStringLiteral("zizoId"), resolved);
                node.insert(QStringLiteral("params"), params);
                nodes[n] = node;
                result.changed = true;
            }
        }
        flow.insert(kNodes, nodes);
        flows[i] = flow;
    }
    if (result.profile.contains(kFlows))
        result.profile.insert(kFlows, flows);
    return result;
}

} // namespace KorvanZizo
