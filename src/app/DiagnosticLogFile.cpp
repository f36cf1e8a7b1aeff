#include "app/DiagnosticLogFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

DiagnosticLogFile::DiagnosticLogFile() = default;
DiagnosticLogFile::~DiagnosticLogFile() = default;

bool DiagnosticLogFile::isOpen() const
{
    return m_file && m_file->isOpen();
}

QString DiagnosticLogFile::filePath() const
{
    return m_path;
}

bool DiagnosticLogFile::open(const QString &folder)
{
    if (isOpen())
        return true;
    if (folder.isEmpty()) {
        m_path.clear();
        m_lastError = QStringLiteral("AppDataLocation is unavailable");
        return false;
    }
    m_path = folder + u'/' + QLatin1String(kFileName);
    if (!QDir().mkpath(folder)) {
        m_lastError = QStringLiteral("Failed to create log directory: %1").arg(folder);
        return false;
    }
    rotateIfTooLarge();
    return openFile();
}

void DiagnosticLogFile::rotateIfTooLarge()
{
    const QFileInfo info(m_path);
    if (!info.exists() || info.size() < kRotateBytes)
        return;
    const QString rotated = m_path + QLatin1String(kRotatedSuffix);
    QFile::remove(rotated);
    if (!QFile::rename(m_path, rotated))
        m_lastError = QStringLiteral("Failed to rotate log file: %1").arg(m_path);
}

bool DiagnosticLogFile::openFile()
{
    m_file = std::make_unique<QFile>(m_path);
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        m_lastError = QStringLiteral("Failed to open log file: %1").arg(m_path);
        m_file.reset();
        return false;
    }
    m_lastError.clear();
    return true;
}

void DiagnosticLogFile::close()
{
    if (m_file)
        m_file->close();
    m_file.reset();
}

void DiagnosticLogFile::writeLines(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines) {
        bytes += line.toUtf8();
        bytes += '\n';
    }
    writeRaw(bytes);
}

void DiagnosticLogFile::writeRaw(const QByteArray &bytes)
{
    if (!isOpen())
        return;
    m_file->write(bytes);
    m_file->flush();
    if (m_file->size() >= kRotateBytes) {
        close();
        rotateIfTooLarge();
        openFile();
    }
}

void DiagnosticLogFile::flush()
{
    if (isOpen())
        m_file->flush();
}

bool DiagnosticLogFile::exportTo(const QString &folder, const QString &targetPath)
{
    if (targetPath.trimmed().isEmpty()) {
        m_lastError = QStringLiteral("Target path is empty");
        return false;
    }
    if (!open(folder))
        return false;
    m_file->flush();
    QFile::remove(targetPath);
    if (!QFile::copy(m_path, targetPath)) {
        m_lastError = QStringLiteral("Failed to export diagnostic log to: %1").arg(targetPath);
        return false;
    }
    m_lastError.clear();
    return true;
}
