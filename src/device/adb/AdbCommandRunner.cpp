#include "device/adb/AdbCommandRunner.h"

#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"

#include <QtCore/QMutex>
#include <QtCore/QProcess>

namespace {

constexpr char kFailurePrefix[] = "[error]";

QMutex g_limitsLock;
AdbTimeLimits g_limits;

bool isTransferArgument(const QString &argument)
{
    return argument == QLatin1String("push") || argument == QLatin1String("pull")
           || argument == QLatin1String("install") || argument == QLatin1String("install-multiple");
}

QString withoutEchoes(QString reply, const QStringList &echoedValues)
{
    for (const QString &value : echoedValues) {
        if (!value.isEmpty())
            reply.remove(value);
    }
    return reply;
}

struct ChildOutcome
{
    enum Kind { Finished, NotStarted, TimedOut } kind = Finished;
    int exitCode = 0;
    QByteArray standardOutput;
    QByteArray standardError;
    QProcess::ProcessError error = QProcess::UnknownError;
    QString errorText;
};

ChildOutcome runChild(const QString &program, const QStringList &arguments, int limitMs)
{
    const AdbTimeLimits limits = adbTimeLimits();
    ChildOutcome outcome;
    QProcess process;
    process.start(program, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(limits.startMs)) {
        outcome.kind = ChildOutcome::NotStarted;
        outcome.errorText = process.errorString();
        return outcome;
    }
    if (!process.waitForFinished(limitMs)) {
        process.kill();
        process.waitForFinished(limits.reapMs);
        outcome.kind = ChildOutcome::TimedOut;
        return outcome;
    }
    outcome.exitCode = process.exitCode();
    outcome.standardOutput = process.readAllStandardOutput();
    outcome.standardError = process.readAllStandardError();
    outcome.error = process.error();
    outcome.errorText = process.errorString();
    return outcome;
}

} // namespace

AdbTimeLimits adbTimeLimits()
{
    QMutexLocker locker(&g_limitsLock);
    return g_limits;
}

void setAdbTimeLimits(const AdbTimeLimits &limits)
{
    QMutexLocker locker(&g_limitsLock);
    g_limits = limits;
}

int adbCommandTimeLimit(const QStringList &arguments, int timeoutMs)
{
    if (timeoutMs > 0)
        return timeoutMs;
    const AdbTimeLimits limits = adbTimeLimits();
    for (const QString &argument : arguments) {
        if (isTransferArgument(argument))
            return limits.transferMs;
    }
    return limits.defaultMs;
}

QString runAdbCommand(const QStringList &arguments, int timeoutMs)
{
    const int limitMs = adbCommandTimeLimit(arguments, timeoutMs);
    const ChildOutcome outcome = runChild(AppConfig::adbPath(), arguments, limitMs);
    switch (outcome.kind) {
    case ChildOutcome::NotStarted:
        return QStringLiteral("[error] failed to start adb: %1").arg(outcome.errorText);
    case ChildOutcome::TimedOut:
        return QStringLiteral("[error] adb command timed out after %1 seconds").arg(limitMs / 1000);
    case ChildOutcome::Finished:
        break;
    }
    if (outcome.exitCode == 0)
        return QString::fromUtf8(outcome.standardOutput).trimmed();

    QStringList parts;
    const QString out = QString::fromUtf8(outcome.standardOutput).trimmed();
    const QString err = QString::fromUtf8(outcome.standardError).trimmed();
    if (!out.isEmpty())
        parts << out;
    if (!err.isEmpty())
        parts << err;
    if (parts.isEmpty() && outcome.error != QProcess::UnknownError)
        parts << outcome.errorText.trimmed();
    QString detail = parts.join(QStringLiteral("; ")).trimmed();
    if (detail.isEmpty())
        detail = QStringLiteral("unknown error");
    return QStringLiteral("[error] adb command failed (exit code %1): %2").arg(outcome.exitCode).arg(detail);
}

QString runToolCommand(const QString &program, const QStringList &arguments, int timeoutMs)
{
    const ChildOutcome outcome = runChild(program, arguments, timeoutMs);
    switch (outcome.kind) {
    case ChildOutcome::NotStarted:
        return QStringLiteral("[error] failed to start %1: %2").arg(program, outcome.errorText);
    case ChildOutcome::TimedOut:
        return QStringLiteral("[error] %1 command timed out after %2 seconds").arg(program).arg(timeoutMs / 1000);
    case ChildOutcome::Finished:
        break;
    }
    const QString joined = QString::fromUtf8(outcome.standardOutput) + QString::fromUtf8(outcome.standardError);
    if (outcome.exitCode == 0)
        return joined.trimmed();
    return QStringLiteral("[error] %1 command failed (exit code %2): %3")
        .arg(program)
        .arg(outcome.exitCode)
        .arg(joined.trimmed());
}

bool adbOutputLooksFailed(const QString &reply, const QStringList &echoedValues)
{
    const QString text = withoutEchoes(reply, echoedValues);
    return text.contains(QLatin1String(kFailurePrefix), Qt::CaseInsensitive)
           || text.contains(QLatin1String("Failure"), Qt::CaseInsensitive)
           || text.contains(QLatin1String("Error"), Qt::CaseInsensitive);
}

bool adbReplyHasError(const QString &reply, const QStringList &echoedValues)
{
    return withoutEchoes(reply, echoedValues).contains(QLatin1String("error"), Qt::CaseSensitive);
}

bool adbReplyIsRunnerFailure(const QString &reply, Qt::CaseSensitivity sensitivity)
{
    return reply.startsWith(QLatin1String(kFailurePrefix), sensitivity);
}

bool adbShell(const QString &serial, const QString &command)
{
    const QString reply = runAdbCommand({QStringLiteral("-s"), serial, QStringLiteral("shell"), command});
    if (adbOutputLooksFailed(reply)) {
        adbDebugReply("adb shell failed:", reply);
        return false;
    }
    return true;
}

QString adbShellQuote(const QString &value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

void adbDebugReply(const char *label, const QString &reply)
{
    KV_DEBUG(logDevice) << label << reply;
}
