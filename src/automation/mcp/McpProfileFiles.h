#pragma once

#include <QtCore/QString>

class QDir;
class QFileInfo;

// Zizo profile files as the flow tools see them: paths compared in a clean
// absolute form, the display name of a file, and the file a new profile gets.
namespace KorvanZizo {

// Absolute (against the working directory) and cleaned; links are not
// resolved and the path need not exist.
QString normalizedAbsolutePath(const QString &path);
// The cleaned candidate equals the cleaned folder or lies below it;
// case-sensitive, links not followed.
bool isPathInsideDirectory(const QString &path, const QDir &directory);
// The same test with links resolved: an existing file (or link) by its
// canonical path, a file not there yet by its folder's; a dangling link or a
// missing folder fails. Keeps a link in the folder from leading outside it.
bool isCanonicallyInsideDirectory(const QString &path, const QDir &directory);
// The trimmed text "name" of the file's JSON object, else the file's complete
// base name (a.b.json gives a.b); unreadable files count by their name.
QString zizoProfileDisplayName(const QFileInfo &file);
// The first free "<stem>.json", "<stem>_2.json", ... "<stem>_1000.json" in the
// folder. The stem is the sanitised name, with "_" and eight hex digits of
// the name's SHA-1 when sanitising changed it. An existing candidate whose
// profile has the same name ignoring case ends the search: empty path and
// the reason in errorMessage. Creates nothing.
QString uniqueMcpProfileFilePath(const QString &directory, const QString &name, QString *errorMessage);

} // namespace KorvanZizo
