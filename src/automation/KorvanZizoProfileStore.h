#pragma once

#include "automation/KorvanZizoProfileDocument.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>

class QPointF;
class QRectF;

namespace KorvanZizo {

struct KorvanZizoProfileLoadResult
{
    bool ok = false;
    QJsonObject profile; // as read back; empty on failure
    QString path;        // absolute on success, as given on failure
    QString error;
};

// Reads, normalises and writes Zizo profile files. Keeps no state; any thread
// may call it. Every write is atomic: a failed write leaves the previous file.
class KorvanZizoProfileStore
{
public:
    KorvanZizoProfileStore() = delete;

    // The first "*.json" file of the folder, by file name, whose profile id is
    // the given one; empty when none. Reading gives id-less files their id.
    static QString profilePathForId(const QString &profileId, const QString &folder);

    // Reads a profile; a file without a stable profile id is given one and
    // written back with only that change. Asset paths come back absolute.
    static KorvanZizoProfileLoadResult loadZizoFromFile(const QString &path);
    // Completes the settings, reduces asset entries to their identity, upgrades
    // transition semantics, gives profile and flows stable ids (keeping every
    // flow reference intact), writes, and returns the file as read back.
    static KorvanZizoProfileLoadResult writeZizoToFile(const QString &path, const QJsonObject &profile);

    static QJsonObject defaultProfileSettings();
    static KorvanZizoProfileNormalizationResult normalizeZizoIdentity(const QJsonObject &profile);
    static KorvanZizoProfileNormalizationResult normalizeTransitionSemantics(const QJsonObject &profile);

    // Stores the navigation overlay placement, each value limited to its range,
    // and changes nothing else in the file.
    static bool updateNavigationOverlayPresentation(const QString &path, double opacity, const QPointF &center,
                                                    double widthRatio, bool collapsed, QString *error = nullptr);

    // The ready-made profile that waits for the template image in the search
    // region and taps where it was found; it ends without a tap when the image
    // is not there.
    static KorvanZizoProfileLoadResult writeWaitImageClickProfile(const QString &profilePath,
                                                                  const QString &templateImagePath,
                                                                  const QRectF &searchRegion,
                                                                  const QString &matchMode, double minScore);
    static KorvanZizoProfileLoadResult writeWaitImageClickProfileFromAsset(const QString &profilePath,
                                                                           const QJsonObject &asset,
                                                                           const QRectF &searchRegion,
                                                                           const QString &matchMode,
                                                                           double minScore);
};

} // namespace KorvanZizo
