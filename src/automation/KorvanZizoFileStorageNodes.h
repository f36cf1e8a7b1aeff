#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QJsonArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QFileInfo;

namespace KorvanZizo {

class KorvanZizoNodeHandlers;

// file.load reads files of at most this many bytes.
inline constexpr qint64 kFileLoadMaxBytes = 10 * 1024 * 1024;

// Reads at most kFileLoadMaxBytes + 1 bytes, so that a file that grew after
// its size was checked is refused ("file.load file is too large: %1 bytes")
// rather than read whole.
bool readFileLoadBytes(const QString &path, QByteArray *bytes, QString *error);

// "auto" or empty picks csv, tsv or json from the file's suffix and text for
// any other; every other format text comes back trimmed and lower-cased.
QString resolveLoadFormat(const QString &format, const QFileInfo &file);

// Lines split at LF, CR LF or CR; a final line break adds no empty line.
QJsonArray splitTextLines(const QString &text);

// Comma- or tab-separated records with double-quoted cells; the first record
// names the columns. False with the error set when a quoted cell is never
// closed.
bool parseDelimitedText(const QString &text, QChar delimiter, QStringList *columns, QJsonArray *rows,
                        QString *error);

// file.load, storage.get and storage.set.
void addFileStorageNodes(KorvanZizoNodeHandlers &table);

} // namespace KorvanZizo
