#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

// The AutoJS script library: one "<name>.js" file per script, directly in the
// data root's "AutoJS" folder, with no index. Keeps no state, so files dropped
// into the folder by hand are seen at the next call. Any thread.
class AutoJsScriptStore
{
public:
    static AutoJsScriptStore &instance();

    // Names of the scripts (file names without ".js"), sorted without regard to case.
    QStringList scriptNames() const;
    // {"name", "filePath", "fileSize"} of the named script, or an empty map.
    QVariantMap scriptDetails(const QString &name) const;
    // The script's file when it exists, else "". The name is sanitised first.
    QString scriptFilePath(const QString &name) const;
    // The script's text, or "" when it does not exist or cannot be read.
    QString readScript(const QString &name) const;
    // Stores a new script under a free name; never overwrites.
    bool saveScript(const QString &name, const QString &text, QString *savedName = nullptr,
                    QString *savedPath = nullptr) const;
    // Copies any file into the library, replacing the library's copy of the
    // same name; the library's own file is used as it is.
    bool importExternalScript(const QString &path, QString *localName = nullptr, QString *localPath = nullptr) const;

private:
    AutoJsScriptStore() = default;

    static QString sanitizeScriptName(const QString &name);

    bool ensureStorageDirectory() const;
    QString uniqueScriptName(const QString &name) const;
    bool writeScriptFile(const QString &path, const QByteArray &bytes) const;
    bool saveScriptBytes(const QString &name, const QByteArray &bytes, QString *savedName, QString *savedPath) const;
};
