#include "AutoJsScriptStore.h"

#include "NumberedName.h"

#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>

namespace {

constexpr QLatin1StringView kExtension(".js");

QString storageFolder()
{
    return AppConfig::instance()->getAutoJsSavePath();
}

QString libraryPath(const QString &name)
{
    return QDir(storageFolder()).filePath(name + kExtension);
}

bool isBlank(const QByteArray &bytes)
{
    return bytes.trimmed().isEmpty();
}

} // namespace

AutoJsScriptStore &AutoJsScriptStore::instance()
{
    static AutoJsScriptStore *store = new AutoJsScriptStore;
    return *store;
}

bool AutoJsScriptStore::ensureStorageDirectory() const
{
    const QString folder = storageFolder();
    if (QDir().mkpath(folder))
        return true;
    KV_DEBUG(logShare) << "AutoJsScriptStore: failed to create storage directory" << folder;
    return false;
}

QString AutoJsScriptStore::sanitizeScriptName(const QString &name)
{
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|]+"));
    QString result = name.trimmed();
    if (result.isEmpty())
        result = QStringLiteral("script");
    result.replace(forbidden, QStringLiteral("_"));
    return result.trimmed();
}

QString AutoJsScriptStore::uniqueScriptName(const QString &name) const
{
    const QString base = sanitizeScriptName(name).trimmed();
    const QStringList taken = scriptNames();
    if (!taken.contains(base))
        return base;
    return numberedFreeName(base, [&taken](const QString &candidate) { return taken.contains(candidate); });
}

QStringList AutoJsScriptStore::scriptNames() const
{
    if (!ensureStorageDirectory())
        return {};
    QStringList names;
    const QFileInfoList entries = QDir(storageFolder())
                                      .entryInfoList({QStringLiteral("*.js")}, QDir::Files | QDir::NoDotAndDotDot,
                                                     QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries)
        names.append(entry.completeBaseName());
    return names;
}

QString AutoJsScriptStore::scriptFilePath(const QString &name) const
{
    if (!ensureStorageDirectory())
        return {};
    const QString path = libraryPath(sanitizeScriptName(name));
    return QFileInfo::exists(path) ? path : QString();
}

QVariantMap AutoJsScriptStore::scriptDetails(const QString &name) const
{
    const QString path = scriptFilePath(name);
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    return {{QStringLiteral("name"), info.completeBaseName()},
            {QStringLiteral("filePath"), path},
            {QStringLiteral("fileSize"), info.size()}};
}

QString AutoJsScriptStore::readScript(const QString &name) const
{
    const QString path = scriptFilePath(name);
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        KV_DEBUG(logShare) << "AutoJsScriptStore: failed to read local script" << name << file.errorString();
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

bool AutoJsScriptStore::saveScript(const QString &name, const QString &text, QString *savedName,
                                   QString *savedPath) const
{
    return saveScriptBytes(name, text.toUtf8(), savedName, savedPath);
}

bool AutoJsScriptStore::saveScriptBytes(const QString &name, const QByteArray &bytes, QString *savedName,
                                        QString *savedPath) const
{
    if (!ensureStorageDirectory())
        return false;
    if (isBlank(bytes)) {
        KV_DEBUG(logShare) << "AutoJsScriptStore: rejected empty script content" << name;
        return false;
    }
    const QString uniqueName = uniqueScriptName(name);
    const QString path = libraryPath(uniqueName);
    if (!writeScriptFile(path, bytes))
        return false;
    if (savedName)
        *savedName = uniqueName;
    if (savedPath)
        *savedPath = path;
    KV_DEBUG(logShare) << "AutoJsScriptStore: saved local script" << uniqueName << path;
    return true;
}

bool AutoJsScriptStore::writeScriptFile(const QString &path, const QByteArray &bytes) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        KV_DEBUG(logShare) << "AutoJsScriptStore: failed to open target script file" << path << file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        KV_DEBUG(logShare) << "AutoJsScriptStore: failed to write script file" << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        KV_DEBUG(logShare) << "AutoJsScriptStore: failed to commit script file" << path << file.errorString();
        return false;
    }
    return true;
}

bool AutoJsScriptStore::importExternalScript(const QString &path, QString *localName, QString *localPath) const
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        KV_DEBUG(logShare) << "AutoJsScriptStore: failed to open external script" << path << source.errorString();
        return false;
    }
    const QByteArray bytes = source.readAll();
    source.close();

    const QString name = sanitizeScriptName(QFileInfo(path).completeBaseName());
    const QString target = libraryPath(name);
    const auto report = [&] {
        if (localName)
            *localName = name;
        if (localPath)
            *localPath = target;
    };
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(path).absoluteFilePath()) {
        report();
        return true;
    }
    if (!QFileInfo::exists(target))
        return saveScriptBytes(name, bytes, localName, localPath);
    // A blank file would wipe the library's copy of that name; it is refused
    // as it is for a new name.
    if (isBlank(bytes)) {
        KV_DEBUG(logShare) << "AutoJsScriptStore: rejected empty script content" << name;
        return false;
    }
    if (!writeScriptFile(target, bytes))
        return false;
    report();
    KV_DEBUG(logShare) << "AutoJsScriptStore: updated existing local script" << name << target;
    return true;
}
