#pragma once

#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

class QByteArray;

namespace KorvanZizo {

// Version 2 documents; "transitionSemanticsVersion" 2 gives observation nodes
// their own "noResult" transition.
inline constexpr int kProfileDocumentVersion = 2;
inline constexpr int kCurrentTransitionSemanticsVersion = 2;

struct KorvanZizoProfileNormalizationResult
{
    QJsonObject profile;
    bool changed = false;
    // Replaced flow id (as stored, and trimmed where that differs) -> new id.
    QHash<QString, QString> zizoIdAliases;
};

// Pure operations on a Zizo profile document (a JSON object of flows of typed
// nodes joined by named transitions). Files are read and written by the
// profile store; everything here works on the object in memory.
class KorvanZizoProfileDocument
{
public:
    KorvanZizoProfileDocument() = delete;

    // Parses file bytes: a JSON object at the root with a "flows" array.
    static bool parseProfileDocument(const QByteArray &bytes, QJsonObject *profile, QString *error);

    // "profile_" / "zizo_" followed by a lower-case version 4 UUID whose
    // hyphens are underscores.
    static bool isStableProfileId(const QString &id);
    static bool isStableZizoId(const QString &id);
    static QString newStableProfileId();
    static QString newStableZizoId();

    // The profile's "transitionSemanticsVersion" as a whole number; 0 (legacy)
    // when absent, not a number or not whole.
    static int transitionSemanticsVersion(const QJsonObject &profile);

    // The five node types whose empty result was a "failure" in version 1.
    static bool isObservationNodeType(const QString &trimmedType);

    static QJsonObject defaultProfileSettings();
    // Defaults merged under the given settings: the four groups "runtimeLog",
    // "visualFeedback", "execution" and "navigation" one level deep when both
    // are objects; any other given member replaces the default as it is.
    static QJsonObject mergedProfileSettings(const QJsonValue &settings);

    // Exactly "id", "name" and "type"; "path", "url" and the rest are dropped.
    static QJsonObject profileAssetIdentity(const QJsonObject &asset, const QString &fallbackId,
                                            const QString &fallbackType);

    // Upgrades version 1 documents: each observation node's "failure" target is
    // copied into an empty "noResult", and the version becomes 2.
    static KorvanZizoProfileNormalizationResult normalizeTransitionSemantics(const QJsonObject &profile);

    // Gives the profile and every flow a stable id and rewrites every flow
    // reference ("defaultZizoId", "params"."zizoId", the agent monitor ids).
    static KorvanZizoProfileNormalizationResult normalizeZizoIdentity(const QJsonObject &profile);
    static QJsonObject profileWithStableIdentity(const QJsonObject &profile, bool *changed);
};

} // namespace KorvanZizo
