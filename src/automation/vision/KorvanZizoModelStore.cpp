#include "automation/vision/KorvanZizoModelStore.h"

#include "app/JsonDocumentFile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QSet>
#include <QtCore/QUuid>

#include <algorithm>

namespace KorvanZizo {

namespace {

const char kContext[] = "KorvanZizoModelStore";

QString trText(const char *text)
{
    return QCoreApplication::translate(kContext, text);
}

QJsonObject readJsonObject(const QString &path, QString *error)
{
    const JsonDocumentFile::ReadResult read = JsonDocumentFile::readObject(path, JsonDocumentFile::CorruptFile::Keep);
    switch (read.status) {
    case JsonDocumentFile::ReadStatus::Loaded:
        return read.document.object();
    case JsonDocumentFile::ReadStatus::Corrupt:
        if (error)
            *error = QStringLiteral("config.json must contain a valid JSON object");
        return {};
    case JsonDocumentFile::ReadStatus::Missing:
    case JsonDocumentFile::ReadStatus::Unreadable:
        break;
    }
    if (error)
        *error = QStringLiteral("config.json is missing or unreadable");
    return {};
}

QString normalizedCanonicalPath(const QFileInfo &fileInfo)
{
    const QString canonical = fileInfo.canonicalFilePath();
    if (canonical.isEmpty())
        return {};
    return QDir::cleanPath(QDir::fromNativeSeparators(canonical));
}

bool isSameOrInsideDirectory(const QString &path, const QString &directory)
{
    if (path.isEmpty() || directory.isEmpty())
        return false;
    return path == directory || path.startsWith(directory + QLatin1Char('/'));
}

// Directories first, then by name, in code-unit order.
QFileInfoList sortedEntries(const QDir &directory, QDir::Filters filters, bool directoriesFirst)
{
    QFileInfoList entries = directory.entryInfoList(filters, QDir::Unsorted);
    std::sort(entries.begin(), entries.end(), [directoriesFirst](const QFileInfo &a, const QFileInfo &b) {
        if (directoriesFirst && a.isDir() != b.isDir())
            return a.isDir();
        return a.fileName() < b.fileName();
    });
    return entries;
}

bool copyDirectoryContents(const QString &source, const QString &target, QString *error)
{
    const QFileInfoList entries =
        sortedEntries(QDir(source), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, true);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        const QString targetPath = QDir(target).filePath(name);
        if (entry.isSymLink()) {
            *error = QStringLiteral("model package must not contain symbolic links: %1").arg(name);
            return false;
        }
        if (entry.isDir()) {
            error->clear();
            if (!QDir().mkdir(targetPath) || !copyDirectoryContents(entry.filePath(), targetPath, error)) {
                if (error->isEmpty())
                    *error = QStringLiteral("failed to copy model package directory: %1").arg(name);
                return false;
            }
            continue;
        }
        if (!entry.isFile() || !QFile::copy(entry.filePath(), targetPath)) {
            *error = QStringLiteral("failed to copy model package file: %1").arg(name);
            return false;
        }
    }
    return true;
}

struct ModelFileResolution
{
    QFileInfo fileInfo;
    QString error;
};

ModelFileResolution resolveModelFile(const QDir &packageDir, const QJsonObject &config)
{
    ModelFileResolution resolution;
    const QString modelFile = config.value(QStringLiteral("modelFile")).toString().trimmed();
    if (!modelFile.isEmpty()) {
        if (QDir::isAbsolutePath(modelFile)) {
            resolution.error = QStringLiteral("modelFile must be a relative .onnx path inside the model directory");
            return resolution;
        }
        const QFileInfo candidate(packageDir.filePath(modelFile));
        if (candidate.suffix().compare(QStringLiteral("onnx"), Qt::CaseInsensitive) != 0) {
            resolution.error = QStringLiteral("modelFile must reference a .onnx file");
            return resolution;
        }
        if (!candidate.isFile()) {
            resolution.error = QStringLiteral("configured .onnx modelFile does not exist");
            return resolution;
        }
        const QString packagePath = normalizedCanonicalPath(QFileInfo(packageDir.absolutePath()));
        const QString filePath = normalizedCanonicalPath(candidate);
        if (filePath == packagePath || !isSameOrInsideDirectory(filePath, packagePath)) {
            resolution.error = QStringLiteral("modelFile must stay inside the model directory");
            return resolution;
        }
        resolution.fileInfo = candidate;
        return resolution;
    }
    const QFileInfo standard(packageDir.filePath(QStringLiteral("model.onnx")));
    if (standard.isFile()) {
        resolution.fileInfo = standard;
        return resolution;
    }
    QDir filtered(packageDir);
    filtered.setNameFilters({QStringLiteral("*.onnx")});
    const QFileInfoList files =
        filtered.entryInfoList(QDir::Files | QDir::Readable | QDir::CaseSensitive, QDir::Name);
    if (files.size() == 1)
        resolution.fileInfo = files.first();
    else if (files.size() > 1)
        resolution.error = QStringLiteral("model directory contains multiple .onnx files; set config.modelFile");
    else
        resolution.error = QStringLiteral("model directory must contain one .onnx file");
    return resolution;
}

// The class labels in id order; an empty list and an error text when the
// package's classes are not a clean 0..n-1 numbering.
QStringList readClasses(const QJsonObject &config, QString *error)
{
    const QJsonObject id2label = config.value(QStringLiteral("id2label")).toObject();
    const QJsonObject label2id = config.value(QStringLiteral("label2id")).toObject();
    QMap<int, QString> classes;
    for (auto it = id2label.constBegin(); it != id2label.constEnd(); ++it) {
        bool ok = false;
        const int id = it.key().toInt(&ok, 10);
        const QString label = it.value().toString().trimmed();
        if (!ok || id < 0 || !it.value().isString() || label.isEmpty()) {
            *error = QStringLiteral("config id2label entries must have non-negative integer ids and non-empty labels");
            return {};
        }
        classes.insert(id, label);
    }
    if (classes.isEmpty()) {
        for (auto it = label2id.constBegin(); it != label2id.constEnd(); ++it) {
            const QString label = it.key().trimmed();
            const int id = it.value().toInt(-1);
            if (label.isEmpty() || id < 0 || classes.contains(id)) {
                *error = QStringLiteral("config label2id entries must have unique non-negative ids");
                return {};
            }
            classes.insert(id, label);
        }
    }
    if (classes.isEmpty()) {
        *error = QStringLiteral("config must define id2label or label2id classes");
        return {};
    }
    QSet<QString> lowered;
    int expected = 0;
    for (auto it = classes.constBegin(); it != classes.constEnd(); ++it, ++expected) {
        if (it.key() != expected) {
            *error = QStringLiteral("class ids must be contiguous and start at 0");
            return {};
        }
        const QString lower = it.value().toLower();
        if (lowered.contains(lower)) {
            *error = QStringLiteral("class labels must be unique");
            return {};
        }
        lowered.insert(lower);
    }
    if (!label2id.isEmpty()) {
        bool same = label2id.size() == classes.size();
        for (auto it = classes.constBegin(); same && it != classes.constEnd(); ++it) {
            const QJsonValue id = label2id.value(it.value().trimmed());
            same = !id.isUndefined() && id.toInt(-1) == it.key();
        }
        if (!same) {
            *error = QStringLiteral("id2label and label2id must describe the same classes");
            return {};
        }
    }
    return classes.values();
}

bool knownOutputFormat(const QString &format)
{
    return format.isEmpty() || format == QLatin1String("auto") || format == QLatin1String("raw_yolo_no_objectness")
        || format == QLatin1String("raw_yolo_with_objectness") || format == QLatin1String("postprocessed_xyxy");
}

KorvanZizoModelAsset readPackage(const QFileInfo &folder)
{
    const QDir packageDir(folder.absoluteFilePath());
    KorvanZizoModelAsset model;
    model.configPath = packageDir.absoluteFilePath(QStringLiteral("config.json"));
    QString configError;
    const QJsonObject config = readJsonObject(model.configPath, &configError);
    const ModelFileResolution resolution = resolveModelFile(packageDir, config);
    QString classError;
    model.classes = readClasses(config, &classError);

    const QString folderName = folder.fileName();
    model.id = config.value(QStringLiteral("id")).toString().trimmed();
    if (model.id.isEmpty())
        model.id = folderName;
    QString fallbackName = config.value(QStringLiteral("name")).toString().trimmed();
    if (fallbackName.isEmpty())
        fallbackName = folderName;
    model.name = KorvanZizoModelStore::displayName(packageDir.absolutePath(), fallbackName, &model.displayNameError);
    if (resolution.error.isEmpty())
        model.modelPath = resolution.fileInfo.absoluteFilePath();
    model.outputFormat = config.value(QStringLiteral("outputFormat")).toString().trimmed().toLower();

    QStringList problems;
    for (const QString &problem : {configError, resolution.error, classError}) {
        if (!problem.isEmpty())
            problems.append(problem);
    }
    if (!knownOutputFormat(model.outputFormat))
        problems.append(QStringLiteral("config.outputFormat is unsupported: %1").arg(model.outputFormat));
    model.compatible = problems.isEmpty();
    model.compatibilityError = problems.join(QStringLiteral("; "));
    return model;
}

QVariantMap deletionFailure(const QString &message)
{
    return {{QStringLiteral("success"), false},
            {QStringLiteral("data"), QVariantMap()},
            {QStringLiteral("error"), message}};
}

// Saved profiles are read as plain JSON: the profile store's loader would
// write missing ids back, and a check before deleting must change no file.
// Returns false when a profile cannot be read as flows of nodes.
bool profileUsesModel(const QString &path, const QString &modelId, bool *uses)
{
    *uses = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonValue flows = document.object().value(QStringLiteral("flows"));
    if (!flows.isArray())
        return false;
    for (const QJsonValue &flow : flows.toArray()) {
        const QJsonValue nodes = flow.toObject().value(QStringLiteral("nodes"));
        if (!nodes.isArray())
            return false;
        for (const QJsonValue &nodeValue : nodes.toArray()) {
            if (!nodeValue.isObject())
                return false;
            const QJsonObject node = nodeValue.toObject();
            const QJsonValue type = node.value(QStringLiteral("type"));
            if (!type.isString())
                return false;
            if (type.toString() == QLatin1String("vision.detect")
                && node.value(QStringLiteral("params")).toObject().value(QStringLiteral("modelId")).toString()
                    == modelId)
                *uses = true;
        }
    }
    return true;
}

} // namespace

QList<KorvanZizoModelAsset> KorvanZizoModelStore::listModels(const QString &libraryRoot)
{
    const QString root = libraryRoot.trimmed();
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return {};
    QList<KorvanZizoModelAsset> models;
    const QFileInfoList folders = sortedEntries(QDir(root), QDir::Dirs | QDir::Readable | QDir::NoDotAndDotDot, false);
    for (const QFileInfo &folder : folders)
        models.append(readPackage(folder));

    QHash<QString, int> idCounts;
    for (const KorvanZizoModelAsset &model : std::as_const(models))
        ++idCounts[model.id];
    for (KorvanZizoModelAsset &model : models) {
        if (idCounts.value(model.id) < 2)
            continue;
        model.compatible = false;
        if (!model.compatibilityError.isEmpty())
            model.compatibilityError += QStringLiteral("; ");
        model.compatibilityError += QStringLiteral("model id is duplicated: %1").arg(model.id);
    }
    return models;
}

bool KorvanZizoModelStore::validDisplayName(const QString &name)
{
    const qsizetype length = name.trimmed().size();
    if (length < 1 || length > 100)
        return false;
    return std::none_of(name.cbegin(), name.cend(), [](QChar unit) {
        const QChar::Category category = unit.category();
        return category == QChar::Separator_Line || category == QChar::Separator_Paragraph
            || category == QChar::Other_Control;
    });
}

QString KorvanZizoModelStore::displayName(const QString &modelDirectory, const QString &fallbackName, QString *error)
{
    if (error)
        error->clear();
    const QFileInfo file(QDir(modelDirectory).filePath(QStringLiteral("display-name.json")));
    if (!file.exists() && !file.isSymLink())
        return fallbackName;
    QJsonObject content;
    if (!file.isSymLink()) {
        QFile reader(file.filePath());
        if (reader.open(QIODevice::ReadOnly))
            content = QJsonDocument::fromJson(reader.readAll()).object();
    }
    const QJsonValue name = content.value(QStringLiteral("displayName"));
    const QString text = name.toString();
    if (content.value(QStringLiteral("schemaVersion")).toInt(0) == 1 && name.isString() && validDisplayName(text)
        && text == text.trimmed())
        return text;
    if (error)
        *error = QStringLiteral("model display-name.json is invalid or unreadable");
    return fallbackName;
}

QVariantMap KorvanZizoModelStore::deleteModel(const QString &libraryRoot, const QString &modelId)
{
    const QString root = libraryRoot.trimmed();
    QStringList folders;
    for (const KorvanZizoModelAsset &model : listModels(root)) {
        if (model.id == modelId)
            folders.append(QFileInfo(model.configPath).absolutePath());
    }
    if (modelId.isEmpty() || folders.size() != 1)
        return deletionFailure(trText("This model is missing or its ID is duplicated. Refresh the model library."));

    const QString folder = folders.first();
    const QFileInfo folderInfo(folder);
    const QString rootCanonical = normalizedCanonicalPath(QFileInfo(root));
    if (folderInfo.isSymLink() || !folderInfo.isDir()
        || normalizedCanonicalPath(QFileInfo(folderInfo.absolutePath())) != rootCanonical || rootCanonical.isEmpty())
        return deletionFailure(trText("The model directory is invalid. The model was not deleted."));

    const QFileInfo profiles(QDir::cleanPath(QDir(root).absoluteFilePath(QStringLiteral("../profiles"))));
    QStringList users;
    if (profiles.exists() || profiles.isSymLink()) {
        if (!profiles.isDir() || !profiles.isReadable())
            return deletionFailure(trText("Could not check saved Zizo references. The model was not deleted."));
        QDir profileDir(profiles.absoluteFilePath());
        profileDir.setNameFilters({QStringLiteral("*.json")});
        for (const QFileInfo &entry : sortedEntries(profileDir, QDir::Files | QDir::System, false)) {
            bool uses = false;
            if (!profileUsesModel(entry.absoluteFilePath(), modelId, &uses))
                return deletionFailure(
                    trText("Could not read Zizo profile “%1”. The model was not deleted.").arg(entry.fileName()));
            if (!uses)
                continue;
            QFile file(entry.absoluteFilePath());
            const QJsonValue name = file.open(QIODevice::ReadOnly)
                ? QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("name"))
                : QJsonValue();
            users.append(name.isString() ? name.toString() : entry.completeBaseName());
        }
    }
    if (!users.isEmpty())
        return deletionFailure(trText("This model is used by saved Zizo profiles: %1. Select another model in those "
                                      "profiles first.")
                                   .arg(users.join(QStringLiteral(", "))));

    QString trashPath;
    if (!QFile::moveToTrash(folder, &trashPath))
        return deletionFailure(
            trText("Could not move the model to the Trash. Close any model tests and try again."));
    return {{QStringLiteral("success"), true},
            {QStringLiteral("data"), QVariantMap{{QStringLiteral("id"), modelId},
                                                 {QStringLiteral("trashPath"), trashPath}}},
            {QStringLiteral("error"), QString()}};
}

KorvanZizoModelImportResult KorvanZizoModelStore::importModelDirectory(const QString &libraryRoot,
                                                                       const QString &sourceDirectory,
                                                                       const QString &targetDirectoryName)
{
    KorvanZizoModelImportResult result;
    const QString root = libraryRoot.trimmed();
    if (root.isEmpty()) {
        result.errorMessage = QStringLiteral("model library directory is not configured");
        return result;
    }
    const QFileInfo source(sourceDirectory);
    const QString sourcePath = normalizedCanonicalPath(source);
    if (sourcePath.isEmpty() || !QFileInfo(sourcePath).isDir() || !QFileInfo(sourcePath).isReadable()) {
        result.errorMessage = QStringLiteral("selected model package directory is missing or unreadable");
        return result;
    }
    const bool named = !targetDirectoryName.isEmpty();
    const QString name = named ? targetDirectoryName : QFileInfo(sourcePath).fileName().trimmed();
    const bool nameValid = !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1Char('\\'))
        && (!named || (!name.contains(QLatin1Char(':')) && name == name.trimmed()));
    if (!nameValid) {
        result.errorMessage = QStringLiteral("model package directory name is invalid");
        return result;
    }
    if (!QDir().mkpath(root)) {
        result.errorMessage = QStringLiteral("failed to create model library directory");
        return result;
    }
    const QDir rootDir(root);
    if (isSameOrInsideDirectory(normalizedCanonicalPath(QFileInfo(root)), sourcePath)) {
        result.errorMessage = QStringLiteral("model package directory must not contain the model library");
        return result;
    }
    const QFileInfo existing(rootDir.filePath(name));
    if (existing.exists() || existing.isSymLink()) {
        result.errorMessage = QStringLiteral("a model package with this directory name already exists: %1").arg(name);
        return result;
    }
    const QString stagingName = QStringLiteral(".import-%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!rootDir.mkdir(stagingName)) {
        result.errorMessage = QStringLiteral("failed to create model import staging directory");
        return result;
    }
    const QString stagingPath = rootDir.absoluteFilePath(stagingName);
    QString copyError;
    if (!copyDirectoryContents(sourcePath, stagingPath, &copyError)) {
        QDir(stagingPath).removeRecursively();
        result.errorMessage = copyError;
        return result;
    }
    if (!QDir(root).rename(stagingName, name)) {
        QDir(stagingPath).removeRecursively();
        result.errorMessage = QStringLiteral("failed to finish model package import");
        return result;
    }
    result.success = true;
    result.importedDirectoryPath = rootDir.absoluteFilePath(name);
    return result;
}

KorvanZizoModelImportResult KorvanZizoModelStore::publishTrainedModel(const QString &libraryRoot,
                                                                      const QString &trainedModelDirectory)
{
    const QDir trained(trainedModelDirectory);
    QString readError;
    const QJsonObject config = readJsonObject(trained.filePath(QStringLiteral("config.json")), &readError);
    const QJsonObject trainingResult = readJsonObject(trained.filePath(QStringLiteral("result.json")), &readError);
    const QString id = config.value(QStringLiteral("id")).toString();
    const QJsonValue projectId = trainingResult.value(QStringLiteral("projectId"));
    KorvanZizoModelImportResult result;
    if (!readError.isEmpty() || id.isEmpty() || trainingResult.value(QStringLiteral("schemaVersion")).toInt(0) != 1
        || trainingResult.value(QStringLiteral("id")).toString() != id || !projectId.isString()
        || projectId.toString().isEmpty()) {
        result.errorMessage = QStringLiteral("trained model identity is missing or inconsistent");
        return result;
    }
    const QList<KorvanZizoModelAsset> models = listModels(libraryRoot);
    if (std::any_of(models.cbegin(), models.cend(), [&](const KorvanZizoModelAsset &m) { return m.id == id; })) {
        result.errorMessage = QStringLiteral("model id already exists: %1").arg(id);
        return result;
    }
    return importModelDirectory(libraryRoot, trainedModelDirectory, id);
}

} // namespace KorvanZizo
