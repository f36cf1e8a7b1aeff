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

    // Against the program's screenshot folder.
    Q_INVOKABLE bool isInsideScreenshotFolder(const QString &filePath) const;

    static bool isInside(const QString &filePath, const QString &folder);
};
