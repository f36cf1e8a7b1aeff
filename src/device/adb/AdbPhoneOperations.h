#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

// One entry of a phone folder listing ("ls -la").
struct RemoteFileInfo
{
    QString name;
    bool isDir = false;
    qint64 size = -1;  // bytes of a regular file; -1 for a folder or an unreadable size
    QString modified;  // the listing's date and time columns
};

// Phone path the wallpaper image is pushed to.
inline constexpr char kWallpaperPhonePath[] = "/data/local/tmp/wallpaper_quillstead.png";
// Base name of the ASCII-named local copy a push retry sends.
inline constexpr char kPushStagingBaseName[] = "korvan_adb_push";

QString adbLaunchApp(const QString &serial, const QString &packageName);
QString adbForceStopApp(const QString &serial, const QString &packageName);
QStringList adbListPackages(const QString &serial);
bool adbPushFile(const QString &serial, const QString &localPath, const QString &phonePath);
bool adbPullFile(const QString &serial, const QString &phonePath, const QString &localPath);
QList<RemoteFileInfo> adbListFiles(const QString &serial, const QString &phoneFolder);
// Reads an "ls -la" reply.
QList<RemoteFileInfo> parseRemoteFileListing(const QString &reply);
bool adbReboot(const QString &serial);
bool adbPowerOff(const QString &serial);
QString adbUnroot(const QString &serial);
bool adbSetWallpaper(const QString &serial, const QString &localImagePath);
bool adbReverse(const QString &serial, const QString &socketName, unsigned localPort);
bool adbRemoveReverse(const QString &serial, const QString &socketName);
bool adbForward(const QString &serial, unsigned localPort, unsigned phonePort);
// Removes the forward of local TCP port localPort ("forward --remove tcp:P").
bool adbRemoveForward(const QString &serial, unsigned localPort);
