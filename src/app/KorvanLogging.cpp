#include "app/KorvanLogging.h"

#include "app/DiagnosticLogFile.h"
#include "app/KorvanLoggingTesting.h"
#include "app/LogLineFormat.h"

#include <QtCore/QDateTime>
#include <QtCore/QMutex>
#include <QtCore/QStandardPaths>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

struct LogState
{
    std::atomic<bool> diagnostics{false};
    QMutex lock;
    DiagnosticLogFile file;
    QtMessageHandler previousHandler = nullptr;
    bool handlerInstalled = false;
};

LogState &state()
{
    static LogState instance;
    return instance;
}

void (*g_insideLockHook)() = nullptr;

QString logFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/logs");
}

void writeStandardError(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void passOn(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    if (const QtMessageHandler previous = state().previousHandler) {
        previous(type, context, message);
        return;
    }
    writeStandardError(message.toUtf8() + '\n');
    if (type == QtFatalMsg)
        std::abort();
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if ((type == QtDebugMsg || type == QtInfoMsg) && !state().diagnostics.load(std::memory_order_relaxed))
        return;

    const QString prefix = LogLineFormat::linePrefix(QDateTime::currentDateTime(), type, context.category);
    QStringList lines = LogLineFormat::messageLines(LogLineFormat::restoreEscapedUtf8(message));
    for (QString &line : lines)
        line.prepend(prefix);
    const QByteArray joined = lines.join(u'\n').toUtf8() + '\n';

    {
        // A message raised while this handler runs (Qt warns from inside file
        // operations) is sent by Qt straight to its default output on this
        // thread, so holding the lock here never waits on itself.
        QMutexLocker locker(&state().lock);
        LogState &s = state();
        if (g_insideLockHook)
            g_insideLockHook();
        if (s.file.isOpen() || s.file.open(logFolder()))
            s.file.writeLines(lines);
        writeStandardError(joined);
    }
    passOn(type, context, message);
}

} // namespace

void KorvanLogging::initialize(bool enabled)
{
    LogState &s = state();
    s.diagnostics.store(enabled, std::memory_order_relaxed);
    QMutexLocker locker(&state().lock);
    if (!s.handlerInstalled) {
        s.previousHandler = qInstallMessageHandler(messageHandler);
        s.handlerInstalled = true;
    }
    if (s.file.open(logFolder())) {
        s.file.writeRaw(LogLineFormat::startBanner(QDateTime::currentDateTime(), enabled).toUtf8());
        s.file.flush();
    }
}

void KorvanLogging::setDiagnosticsEnabled(bool enabled)
{
    state().diagnostics.store(enabled, std::memory_order_relaxed);
}

bool KorvanLogging::diagnosticsEnabled()
{
    return state().diagnostics.load(std::memory_order_relaxed);
}

QString KorvanLogging::diagnosticLogFilePath()
{
    QMutexLocker locker(&state().lock);
    LogState &s = state();
    const QString folder = logFolder();
    s.file.open(folder);
    return folder.isEmpty() ? QString() : s.file.filePath();
}

QString KorvanLogging::diagnosticLogExportFileName()
{
    return QStringLiteral("korvan-diagnostic-%1.log")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

bool KorvanLogging::exportDiagnosticLog(const QString &targetPath)
{
    QMutexLocker locker(&state().lock);
    return state().file.exportTo(logFolder(), targetPath);
}

QString KorvanLogging::lastError()
{
    QMutexLocker locker(&state().lock);
    return state().file.lastError();
}

void KorvanLogging::flush()
{
    QMutexLocker locker(&state().lock);
    state().file.flush();
}

void KorvanLoggingTesting::setInsideLockHook(void (*hook)())
{
    g_insideLockHook = hook;
}
