#include "device/scrcpy/ScrcpyServerOutput.h"

#include <QtCore/QRegularExpression>

namespace {

constexpr char kErrorPrefix[] = "[server] ERROR:";
constexpr char kCaptureErrorPrefix[] = "Capture/encoding error:";
constexpr char kStackCorruption[] = "stack corruption detected";

const QRegularExpression &videoEncoderPattern()
{
    static const QRegularExpression pattern(QStringLiteral("Using video encoder: '([^']+)'"));
    return pattern;
}

} // namespace

ScrcpyServerOutputLine parseScrcpyServerOutputLine(const QString &line)
{
    if (!line.startsWith(QLatin1String(kErrorPrefix)))
        return {};
    QString message = line.mid(qsizetype(sizeof kErrorPrefix - 1)).trimmed();
    if (message.isEmpty())
        message = line;
    const ScrcpyServerOutputKind kind = message.startsWith(QLatin1String(kCaptureErrorPrefix))
                                            ? ScrcpyServerOutputKind::CaptureError
                                            : ScrcpyServerOutputKind::ServerError;
    return {kind, message};
}

void ScrcpyServerOutputTail::clear()
{
    m_tail.clear();
    m_stackCorruptionSeen = false;
}

void ScrcpyServerOutputTail::append(const QByteArray &chunk)
{
    m_tail.append(chunk);
    if (m_tail.size() > kCapacity)
        m_tail = m_tail.right(kCapacity);
    if (m_tail.contains(kStackCorruption))
        m_stackCorruptionSeen = true;
}

QString ScrcpyServerOutputTail::videoEncoder() const
{
    const QRegularExpressionMatch match = videoEncoderPattern().match(QString::fromUtf8(m_tail));
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

bool isScrcpyVideoCodecOptionsCrash(const ScrcpyRunObservations &run, int exitCode, QProcess::ExitStatus status)
{
    return run.videoCodecOptionsApplied && run.videoConnected && !run.videoFrameDecoded
           && status == QProcess::NormalExit && exitCode == kScrcpyCodecOptionsCrashExitCode
           && run.stackCorruptionSeen && run.msSinceLaunch >= 0
           && run.msSinceLaunch <= kScrcpyCodecOptionsCrashWindowMs;
}
