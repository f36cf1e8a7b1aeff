#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

class QFile;

// The diagnostic log file on disk: opening with rotation, appending lines and
// exporting a copy. Not thread-safe; KorvanLogging serialises every use.
class DiagnosticLogFile
{
public:
    static constexpr qint64 kRotateBytes = 5 * 1024 * 1024;
    static constexpr char kFileName[] = "korvan-diagnostic.log";
    static constexpr char kRotatedSuffix[] = ".1";

    DiagnosticLogFile();
    ~DiagnosticLogFile();
    DiagnosticLogFile(const DiagnosticLogFile &) = delete;
    DiagnosticLogFile &operator=(const DiagnosticLogFile &) = delete;

    // Opens "<folder>/korvan-diagnostic.log" for appending unless a file is
    // already open. An empty folder means the data location is unavailable.
    // A file of kRotateBytes or more is first moved aside to "<file>.1".
    bool open(const QString &folder);
    bool isOpen() const;
    // Path of the open file, or of the last attempt; empty without a folder.
    QString filePath() const;

    // Appends the lines, each ended by a line feed, and flushes. Once the file
    // has grown to kRotateBytes it is rotated and reopened, so a long run never
    // keeps a log past the limit.
    void writeLines(const QStringList &lines);
    void writeRaw(const QByteArray &bytes);
    void flush();

    // Replaces targetPath with a copy of the current log file (not the rotated one).
    bool exportTo(const QString &folder, const QString &targetPath);

    QString lastError() const { return m_lastError; }

private:
    bool openFile();
    void rotateIfTooLarge();
    void close();

    std::unique_ptr<QFile> m_file;
    QString m_path;
    QString m_lastError;
};
