#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

// Decides whether a file path handed over by a peer may be written as a
// screenshot: it must resolve, links and ".." taken into account, to a file
// directly or indirectly inside the screenshot folder.
class ScreenshotFolderGuard : public QObject
{
    Q_OBJECT

public:
    explicit ScreenshotFolderGuard(QObject *parent = nullptr);

    // True when the path lies inside the program's screenshot folder and the
    // file's folder exists or could be made (the screenshot folder is made
    // with the first screenshot).
    Q_INVOKABLE bool prepareScreenshotPath(const QString &filePath) const;

    static bool isInside(const QString &filePath, const QString &folder);
};
