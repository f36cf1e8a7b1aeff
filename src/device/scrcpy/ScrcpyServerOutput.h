#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QProcess>
#include <QtCore/QString>

// What the scrcpy server writes on its adb child's merged output, and the
// crash that incompatible video codec options cause on some encoders.

enum class ScrcpyServerOutputKind {
    None = 0,
    // The server reports it and retries on its own.
    CaptureError = 1,
    ServerError = 2,
};

struct ScrcpyServerOutputLine
{
    ScrcpyServerOutputKind kind = ScrcpyServerOutputKind::None;
    QString message;
};

// Classifies one trimmed output line: "[server] ERROR: <message>" is an
// error, a capture error when the message begins "Capture/encoding error:".
ScrcpyServerOutputLine parseScrcpyServerOutputLine(const QString &line);

// The last 8192 bytes of the server's output in one run, and what they show.
class ScrcpyServerOutputTail
{
public:
    static constexpr qsizetype kCapacity = 8192;

    void clear();
    void append(const QByteArray &chunk);

    const QByteArray &bytes() const { return m_tail; }
    // Stays set for the run once the tail held "stack corruption detected".
    bool stackCorruptionSeen() const { return m_stackCorruptionSeen; }
    // The name of the first "Using video encoder: '<name>'" in the tail, trimmed.
    QString videoEncoder() const;

private:
    QByteArray m_tail;
    bool m_stackCorruptionSeen = false;
};

// What the launcher saw of one run, for the codec-options crash test.
struct ScrcpyRunObservations
{
    bool videoCodecOptionsApplied = false;
    bool videoConnected = false;
    bool videoFrameDecoded = false;
    bool stackCorruptionSeen = false;
    qint64 msSinceLaunch = -1; // -1: never launched
};

inline constexpr int kScrcpyCodecOptionsCrashExitCode = 134;
inline constexpr qint64 kScrcpyCodecOptionsCrashWindowMs = 10000;

// True when the exit looks like the crash that incompatible video codec
// options cause: the options were passed, video connected but no frame was
// decoded, and the server aborted with "stack corruption detected" (exit code
// 134, a normal exit of the adb child) within 10000 ms of the launch.
bool isScrcpyVideoCodecOptionsCrash(const ScrcpyRunObservations &run, int exitCode, QProcess::ExitStatus status);
