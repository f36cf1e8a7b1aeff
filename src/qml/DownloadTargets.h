#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

// Local files for downloading several phone files into one folder. Each phone
// name becomes one file-name component inside the folder, and no download
// replaces a file: a taken name gets the next free "name (2).ext",
// "name (3).ext", ... (taken on disk or by an earlier name of the same batch).
class DownloadTargets : public QObject
{
    Q_OBJECT

public:
    using ExistsFunction = std::function<bool(const QString &path)>;

    explicit DownloadTargets(QObject *parent = nullptr);

    // One local path per name, in order; an empty list for an empty folder.
    Q_INVOKABLE QStringList plan(const QString &folder, const QStringList &names) const;

    static QStringList plan(const QString &folder, const QStringList &names, const ExistsFunction &exists);
    // A phone's file name as one component: separators and control characters
    // become "_"; an empty name, "." and ".." become "_".
    static QString safeFileName(const QString &name);
};
