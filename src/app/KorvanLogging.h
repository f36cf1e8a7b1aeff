#pragma once

#include <QtCore/QString>

// Process-wide diagnostic logging: one message handler that writes every
// message it lets through to standard error and to the diagnostic log in
// "<AppDataLocation>/logs". Debug and info messages pass only while
// diagnostics are on; warnings and worse always pass.
class KorvanLogging
{
public:
    KorvanLogging() = delete;

    // Sets the diagnostics flag, installs the handler (once per process) and
    // writes the start banner.
    static void initialize(bool enabled);
    static void setDiagnosticsEnabled(bool enabled);
    static bool diagnosticsEnabled();

    static QString diagnosticLogFilePath();
    static QString diagnosticLogExportFileName();
    static bool exportDiagnosticLog(const QString &targetPath);
    static QString lastError();
    static void flush();
};

// Debug output is composed only while diagnostics are on:
//     KV_DEBUG(logUi) << "AppConfig synced to disk";
#define KV_DEBUG(category)                                                                         \
    if (!KorvanLogging::diagnosticsEnabled()) {                                                    \
    } else                                                                                         \
        qCDebug(category)
