#include "automation/KorvanZizoProfileStore.h"

#include "automation/KorvanZizoJsonFiles.h"
#include "automation/KorvanZizoProfileValidator.h"
#include "automation/KorvanZizoStepDetail.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonParseError>
#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include <algorithm>
#include <cmath>
#include <utility>

namespace KorvanZizo {

namespace {

const QString kSettings = QStringLiteral("settings");
const QString kAssets = QStringLiteral("assets");
const QString kFlows = QStringLiteral("flows");

KorvanZizoProfileLoadResult loadError(const QString &path, const QString &message)
{
    KorvanZizoProfileLoadResult result;
    result.path = path;
    result.error = message;
    return result;
}

bool writeProfileObjectToFile(const QString &path, const QJsonObject &profile, QString *error)
{
    QString systemError;
    if (writeZizoJsonFile(path, profile, &systemError))
        return true;
    if (error)
        *error = QStringLiteral("Failed to write flow profile: %1").arg(systemError);
    return false;
}

// "settings" must hold a valid target isolation block; the text is
// "<field>: <message>" when it does not.
bool checkSettings(const QJsonObject &profile, QString *error)
{
    QString message;
    QString field;
    if (korvanZizoParseTargetIsolationSettings(profile.value(kSettings).toObject(), nullptr, &message, &field))
        return true;
    *error = field + QStringLiteral(": ") + message;
    return false;
}

QJsonObject zizoWithResolvedAssetPaths(const QJsonObject &profile, const QString &folder)
{
    QJsonArray assets;
    const QJsonArray stored = profile.value(kAssets).toArray();
    for (const QJsonValue &value : stored) {
        QJsonObject asset = value.toObject();
        if (asset.contains(QStringLiteral("path"))) {
            const QString path = asset.value(QStringLiteral("path")).toString().trimmed();
            if (path.isEmpty())
                asset.remove(QStringLiteral("path"));
            else
                asset.insert(QStringLiteral("path"), QDir::cleanPath(QDir(folder).absoluteFilePath(path)));
        }
        assets.append(asset);
    }
    QJsonObject result = profile;
    result.insert(kAssets, assets);
    return result;
}

bool ensureProfileFolder(const QString &absoluteFilePath, QString *error)
{
    const QString folder = QFileInfo(absoluteFilePath).absolutePath();
    if (QDir(folder).exists() || QDir().mkpath(folder))
        return true;
    *error = QStringLiteral("Failed to create profile directory: %1").arg(folder);
    return false;
}

double bounded(double value, double low, double high)
{
    return std::clamp(value, low, high);
}

QJsonObject generatedNode(const QString &id, const QString &name, const QString &type, const QJsonObject &params,
                          const QJsonObject &transitions = {})
{
    QJsonObject node{{QStringLiteral("id"), id},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("type"), type},
                     {QStringLiteral("params"), params}};
    if (!transitions.isEmpty())
        node.insert(QStringLiteral("transitions"), transitions);
    return node;
}

} // namespace

QJsonObject KorvanZizoProfileStore::defaultProfileSettings()
{
    return KorvanZizoProfileDocument::defaultProfileSettings();
}

KorvanZizoProfileNormalizationResult KorvanZizoProfileStore::normalizeZizoIdentity(const QJsonObject &profile)
{
    return KorvanZizoProfileDocument::normalizeZizoIdentity(profile);
}

KorvanZizoProfileNormalizationResult KorvanZizoProfileStore::normalizeTransitionSemantics(const QJsonObject &profile)
{
    return KorvanZizoProfileDocument::normalizeTransitionSemantics(profile);
}

KorvanZizoProfileLoadResult KorvanZizoProfileStore::loadZizoFromFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return loadError(path, QStringLiteral("Zizo profile file does not exist: %1").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return loadError(path, QStringLiteral("Failed to open flow profile: %1").arg(file.errorString()));
    const QByteArray bytes = file.readAll();
    file.close();

    QJsonObject profile;
    QString error;
    if (!KorvanZizoProfileDocument::parseProfileDocument(bytes, &profile, &error))
        return loadError(path, error);
    if (!checkSettings(profile, &error))
        return loadError(path, error);

    const QString absolutePath = info.absoluteFilePath();
    bool changed = false;
    profile = KorvanZizoProfileDocument::profileWithStableIdentity(profile, &changed);
    if (changed && !writeProfileObjectToFile(absolutePath, profile, &error))
        return loadError(path, error);

    KorvanZizoProfileLoadResult result;
    result.ok = true;
    result.profile = zizoWithResolvedAssetPaths(profile, info.absolutePath());
    result.path = absolutePath;
    return result;
}

KorvanZizoProfileLoadResult KorvanZizoProfileStore::writeZizoToFile(const QString &path, const QJsonObject &profile)
{
    if (path.trimmed().isEmpty())
        return loadError(path, QStringLiteral("Zizo profile path is empty"));
    if (!profile.value(kFlows).isArray())
        return loadError(path, QStringLiteral("Zizo profile must contain a flows array"));
    QString error;
    if (!checkSettings(profile, &error))
        return loadError(path, error);
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    if (!ensureProfileFolder(absolutePath, &error))
        return loadError(path, error);

    QJsonObject document = profile;
    if (document.value(kAssets).isArray()) {
        QJsonArray assets;
        const QJsonArray given = document.value(kAssets).toArray();
        for (const QJsonValue &value : given) {
            if (value.isObject())
                assets.append(KorvanZizoProfileDocument::profileAssetIdentity(value.toObject(), QString(),
                                                                             QStringLiteral("image")));
        }
        document.insert(kAssets, assets);
    }
    document.insert(kSettings, KorvanZizoProfileDocument::mergedProfileSettings(document.value(kSettings)));
    document = KorvanZizoProfileDocument::normalizeTransitionSemantics(document).profile;
    document = KorvanZizoProfileDocument::normalizeZizoIdentity(document).profile;

    if (!writeProfileObjectToFile(absolutePath, document, &error))
        return loadError(path, error);
    return loadZizoFromFile(absolutePath);
}

bool KorvanZizoProfileStore::updateNavigationOverlayPresentation(const QString &path, double opacity,
                                                                 const QPointF &center, double widthRatio,
                                                                 bool collapsed, QString *error)
{
    // Infinities are limited like any value beyond the range; a value that is
    // not a number has no place in it.
    const std::pair<const char *, double> placement[] = {
        {"opacity", opacity}, {"center.x", center.x()}, {"center.y", center.y()}, {"widthRatio", widthRatio}};
    for (const auto &[name, value] : placement) {
        if (std::isnan(value)) {
            if (error)
                *error = QStringLiteral("Invalid navigation overlay placement: %1 is not a number")
                             .arg(QLatin1String(name));
            return false;
        }
    }

    // Checked before opening: opening a FIFO or a device named like a
    // profile would wait for a writer for ever.
    const QFileInfo info(path);
    QFile file(path);
    const bool regular = !info.exists() || info.isFile();
    const bool opened = regular && file.open(QIODevice::ReadOnly);
    if (!opened || !QFileInfo(path).isFile()) {
        if (error)
            *error = QStringLiteral("Failed to open flow profile: %1")
                         .arg(opened || !regular ? QStringLiteral("not a regular file") : file.errorString());
        return false;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    file.close();
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error)
            *error = QStringLiteral("Invalid flow profile JSON: %1").arg(parseError.errorString());
        return false;
    }

    QJsonObject root = document.object();
    QJsonObject settings = root.value(kSettings).toObject();
    QJsonObject feedback = settings.value(QStringLiteral("visualFeedback")).toObject();
    feedback.insert(QStringLiteral("navigationOverlay"),
                    QJsonObject{{QStringLiteral("opacity"), bounded(opacity, 0.25, 1.0)},
                                {QStringLiteral("center"),
                                 QJsonObject{{QStringLiteral("x"), bounded(center.x(), 0.0, 1.0)},
                                             {QStringLiteral("y"), bounded(center.y(), 0.0, 1.0)}}},
                                {QStringLiteral("widthRatio"), bounded(widthRatio, 0.2, 0.7)},
                                {QStringLiteral("collapsed"), collapsed}});
    settings.insert(QStringLiteral("visualFeedback"), feedback);
    root.insert(kSettings, settings);

    QString writeError;
    const bool written = writeProfileObjectToFile(QFileInfo(path).absoluteFilePath(), root, &writeError);
    if (!written && error)
        *error = writeError;
    return written;
}

QString KorvanZizoProfileStore::profilePathForId(const QString &profileId, const QString &folder)
{
    const QString id = profileId.trimmed();
    const QString folderPath = folder.trimmed();
    if (id.isEmpty() || folderPath.isEmpty())
        return {};
    const QFileInfoList files = QDir(folderPath).entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::Readable,
                                                               QDir::Name);
    for (const QFileInfo &info : files) {
        const KorvanZizoProfileLoadResult loaded = loadZizoFromFile(info.absoluteFilePath());
        if (loaded.ok && loaded.profile.value(QStringLiteral("id")).toString().trimmed() == id)
            return loaded.path;
    }
    return {};
}

KorvanZizoProfileLoadResult KorvanZizoProfileStore::writeWaitImageClickProfile(const QString &profilePath,
                                                                               const QString &templateImagePath,
                                                                               const QRectF &searchRegion,
                                                                               const QString &matchMode,
                                                                               double minScore)
{
    if (profilePath.trimmed().isEmpty())
        return loadError(profilePath, QStringLiteral("Generated profile path is empty"));
    const QFileInfo image(templateImagePath);
    if (!image.isFile())
        return loadError(profilePath, QStringLiteral("Template image file does not exist: %1").arg(templateImagePath));
    const QString id = image.completeBaseName();
    const QJsonObject asset{{QStringLiteral("id"), id},
                            {QStringLiteral("name"), id},
                            {QStringLiteral("type"), QStringLiteral("image")},
                            {QStringLiteral("path"), QDir::cleanPath(image.absoluteFilePath())}};
    return writeWaitImageClickProfileFromAsset(profilePath, asset, searchRegion, matchMode, minScore);
}

KorvanZizoProfileLoadResult KorvanZizoProfileStore::writeWaitImageClickProfileFromAsset(const QString &profilePath,
                                                                                        const QJsonObject &asset,
                                                                                        const QRectF &searchRegion,
                                                                                        const QString &matchMode,
                                                                                        double minScore)
{
    if (profilePath.trimmed().isEmpty())
        return loadError(profilePath, QStringLiteral("Generated profile path is empty"));
    const QString imagePath = asset.value(QStringLiteral("path")).toString();
    if (!QFileInfo(imagePath).isFile())
        return loadError(profilePath, QStringLiteral("Template image file does not exist: %1").arg(imagePath));

    QString assetId = asset.value(QStringLiteral("id")).toString().trimmed();
    if (assetId.isEmpty())
        assetId = QStringLiteral("selected_template");
    const QJsonObject assetEntry =
        KorvanZizoProfileDocument::profileAssetIdentity(asset, assetId, QStringLiteral("image"));
    const QString absolutePath = QFileInfo(profilePath).absoluteFilePath();
    QString error;
    if (!ensureProfileFolder(absolutePath, &error))
        return loadError(profilePath, error);

    QString mode = matchMode.trimmed();
    if (mode.isEmpty())
        mode = QStringLiteral("color");
    QJsonObject settings = KorvanZizoProfileDocument::defaultProfileSettings();
    settings.insert(QStringLiteral("defaultMinScore"), minScore);

    // The entry node declares its (no) inputs as an object, which is what a
    // run requires of a zizo.input. An empty match ends the flow through its
    // own node: under the current transition semantics a noResult without its
    // own transition would continue at "success" and tap a position that was
    // never found.
    const QJsonArray nodes{
        generatedNode(QStringLiteral("zizo_input"), QStringLiteral("Zizo Input"), QStringLiteral("zizo.input"),
                      QJsonObject{{QStringLiteral("inputs"), QJsonObject()}},
                      QJsonObject{{QStringLiteral("success"), QStringLiteral("match_selected_template")}}),
        generatedNode(QStringLiteral("match_selected_template"), QStringLiteral("匹配选中模板"),
                      QStringLiteral("vision.match"),
                      QJsonObject{{QStringLiteral("assetIds"), QJsonArray{assetId}},
                                  {QStringLiteral("minScore"), minScore},
                                  {QStringLiteral("matchMode"), mode},
                                  {QStringLiteral("roi"), ratioRectObject(searchRegion)}},
                      QJsonObject{{QStringLiteral("success"), QStringLiteral("tap_selected_template")},
                                  {QStringLiteral("noResult"), QStringLiteral("template_not_found")}}),
        generatedNode(QStringLiteral("tap_selected_template"), QStringLiteral("点击匹配位置"),
                      QStringLiteral("pointer.tap"),
                      QJsonObject{{QStringLiteral("positionFrom"),
                                   QJsonObject{{QStringLiteral("nodeId"), QStringLiteral("match_selected_template")},
                                               {QStringLiteral("path"), QStringLiteral("data.best.center")}}},
                                  {QStringLiteral("pressMs"), 120}},
                      QJsonObject{{QStringLiteral("success"), QStringLiteral("wait_after_click")}}),
        generatedNode(QStringLiteral("wait_after_click"), QStringLiteral("等待点击响应"), QStringLiteral("zizo.wait"),
                      QJsonObject{{QStringLiteral("durationMs"), 500}}),
        generatedNode(QStringLiteral("template_not_found"), QStringLiteral("Template Not Found"),
                      QStringLiteral("zizo.return"),
                      QJsonObject{{QStringLiteral("status"), QStringLiteral("success")}}),
    };
    const QJsonObject profile{
        {QStringLiteral("version"), kProfileDocumentVersion},
        {QStringLiteral("transitionSemanticsVersion"), kCurrentTransitionSemanticsVersion},
        {QStringLiteral("name"), QStringLiteral("selected-template-debug")},
        {QStringLiteral("description"), QStringLiteral("Generated by Automation debug template picker.")},
        {QStringLiteral("defaultZizoId"), QStringLiteral("main")},
        {kSettings, settings},
        {kAssets, QJsonArray{assetEntry}},
        {kFlows, QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("main")},
                                        {QStringLiteral("name"), QStringLiteral("Main")},
                                        {QStringLiteral("startNodeId"), QStringLiteral("zizo_input")},
                                        {QStringLiteral("nodes"), nodes}}}},
    };
    return writeZizoToFile(absolutePath, profile);
}

} // namespace KorvanZizo
