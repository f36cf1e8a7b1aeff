#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <chrono>

class QTimer;

namespace KorvanZizo {

struct KorvanMcpActiveCall
{
    QString toolName;
    bool readOnly = false;
    QElapsedTimer elapsedTimer;
};

// What AI agents do through the MCP server: the user's pause switch, whether
// an agent is changing things now (until a while after its last change), and
// the outcome of every tool call. Main thread only.
class KorvanMcpActivityMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY pausedChanged)
    Q_PROPERTY(bool controlActive READ controlActive NOTIFY controlActiveChanged)
    Q_PROPERTY(QString lastControlToolName READ lastControlToolName NOTIFY lastControlToolNameChanged)

public:
    // How long control stays active after the last changing call ended.
    static constexpr std::chrono::milliseconds kControlHoldTime{8000};

    explicit KorvanMcpActivityMonitor(QObject *parent = nullptr,
                                      std::chrono::milliseconds controlHoldTime = kControlHoldTime);

    bool paused() const { return m_paused; }
    bool controlActive() const { return m_controlActive; }
    QString lastControlToolName() const { return m_lastControlToolName; }
    std::chrono::milliseconds controlHoldTime() const;

    Q_INVOKABLE void setPaused(bool paused);

    int beginCall(const QString &toolName, bool readOnly);
    void finishCall(int callId, bool succeeded);
    void recordRejectedCall(const QString &toolName);

Q_SIGNALS:
    void pausedChanged();
    void controlActiveChanged();
    void lastControlToolNameChanged();
    void callFinished(const QString &toolName, const QString &status, qint64 durationMs);

private:
    void updateControlActive();

    QHash<int, KorvanMcpActiveCall> m_runningCalls;
    QTimer *m_idleTimer = nullptr;
    QString m_lastControlToolName;
    int m_nextCallId = 1;
    int m_activeControlCalls = 0;
    bool m_paused = false;
    bool m_controlActive = false;
};

} // namespace KorvanZizo
