#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

// The bottom of the adb layer: one child process per command, a time limit,
// and one text reply. A success reply is the child's trimmed standard output;
// every failure reply begins with "[error] ". The functions keep no state and
// block the calling thread, so they may run on any thread.

// Time limits of the adb layer. The defaults are the product's; tests shorten
// them through setAdbTimeLimits().
struct AdbTimeLimits
{
    int defaultMs = 30000;     // any command without a limit of its own
    int transferMs = 300000;   // push, pull, install, install-multiple
    int startMs = 5000;        // for the child to start
    int reapMs = 5000;         // for a killed child to end
    int deviceListMs = 10000;  // "devices -l"
    int restartStopMs = 5000;  // "kill-server" during a restart
    int restartStartMs = 10000; // "start-server" and the check that follows
    int exitWaitMs = 2500;     // for a signalled adb server to end
};

AdbTimeLimits adbTimeLimits();
void setAdbTimeLimits(const AdbTimeLimits &limits);

// The limit runAdbCommand uses: a positive timeoutMs unchanged, otherwise the
// default, raised to the transfer limit when an argument is exactly one of the
// transfer subcommands.
int adbCommandTimeLimit(const QStringList &arguments, int timeoutMs);

QString runAdbCommand(const QStringList &arguments, int timeoutMs = -1);
QString runToolCommand(const QString &program, const QStringList &arguments, int timeoutMs);

// The shared failure test: the reply names an error or a failure (any case).
// Values the command echoes back (a package, a path, a host) are removed from
// the reply first, so a name that holds such a word is not a failure.
bool adbOutputLooksFailed(const QString &reply, const QStringList &echoedValues = {});
// Lower-case "error" only, with the same treatment of echoed values.
bool adbReplyHasError(const QString &reply, const QStringList &echoedValues = {});
// The reply is a failure text of the runner.
bool adbReplyIsRunnerFailure(const QString &reply, Qt::CaseSensitivity sensitivity = Qt::CaseSensitive);

// Runs "-s", serial, "shell", command (as one argument) with the default
// limit; false when the reply looks failed.
bool adbShell(const QString &serial, const QString &command);

// Quotes a value for the phone's POSIX shell so that it stays one word and
// nothing in it is expanded: 'it'\''s'.
QString adbShellQuote(const QString &value);

// Writes a diagnostic line "<label> <reply quoted>" to the device category.
void adbDebugReply(const char *label, const QString &reply);
