#pragma once

#include <QtCore/QString>

class QJsonObject;

namespace KorvanZizo {

// Writes a profile or asset document indented and atomically: the target is
// replaced only when every byte reached the disk. A file already there that is
// not a JSON object is moved aside first, with a warning, so nothing the user
// had is silently lost. The error is the system's text.
bool writeZizoJsonFile(const QString &path, const QJsonObject &object, QString *error);

// The cleaned path of fileName inside folder, or an empty text when the name
// is empty, is not a single file-name component or would resolve elsewhere.
QString zizoFilePathInFolder(const QString &folder, const QString &fileName);

} // namespace KorvanZizo
