#pragma once

#include <QtCore/QJsonDocument>
#include <QtCore/QString>

class QJsonObject;

// The JSON documents Korvan keeps for the user. Writes go through a save file,
// so a crash or a full disk never leaves half a document behind; a document
// that cannot be parsed is moved aside before anything can write over it.
class JsonDocumentFile
{
public:
    JsonDocumentFile() = delete;

    enum class ReadStatus {
        Loaded,     // parsed; the document is in the result
        Missing,    // no file at the path
        Unreadable, // the file exists but cannot be opened
        Corrupt,    // not JSON or not of the expected shape; moved aside
    };

    struct ReadResult
    {
        ReadStatus status = ReadStatus::Missing;
        QJsonDocument document;
        QString movedAsideTo; // set for Corrupt when the move succeeded
        QString parseError;   // set for Corrupt
    };

    // What happens to a file that cannot be parsed. Keep is for files the
    // program only reads and never writes over.
    enum class CorruptFile { MoveAside, Keep };

    // Reads a document whose top level must be an object.
    static ReadResult readObject(const QString &path, CorruptFile corrupt = CorruptFile::MoveAside);

    // Writes the document atomically, creating missing parent folders.
    // Returns false, with the reason in error, when it could not be written.
    static bool write(const QString &path, const QJsonDocument &document, QString *error = nullptr,
                      QJsonDocument::JsonFormat format = QJsonDocument::Indented);

    // "<path>.corrupt-<yyyyMMdd-hhmmss>", with a counter when that name is taken.
    static QString moveAside(const QString &path);
};
