#include "automation/mcp/KorvanMcpActivityMonitor.h"

#include <QtCore/QTimer>

namespace KorvanZizo {

KorvanMcpActivityMonitor::KorvanMcpActivityMonitor(QObject *parent, std::chrono::milliseconds controlHoldTime)
    : QObject(parent)
    , m_idleTimer(new QTimer(this))
{
    m_idleTimer->setSingleShot(true);
    m_idleTimer->setInterval(controlHoldTime);
    connect(m_idleTimer, &QTimer::timeout, this, &KorvanMcpActivityMonitor::updateControlActive);
}

std::chrono::milliseconds KorvanMcpActivityMonitor::controlHoldTime() const
{
    return m_idleTimer->intervalAsDuration();
}

void KorvanMcpActivityMonitor::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    Q_EMIT pausedChanged();
}

int KorvanMcpActivityMonitor::beginCall(const QString &toolName, bool readOnly)
{
    const int callId = m_nextCallId++;
    KorvanMcpActiveCall call{toolName, readOnly, {}};
    call.elapsedTimer.start();
    m_runningCalls.insert(callId, call);
    if (!readOnly) {
        ++m_activeControlCalls;
        if (m_lastControlToolName != toolName) {
            m_lastControlToolName = toolName;
            Q_EMIT lastControlToolNameChanged();
        }
        m_idleTimer->stop();
        updateControlActive();
    }
    return callId;
}

void KorvanMcpActivityMonitor::finishCall(int callId, bool succeeded)
{
    const auto found = m_runningCalls.constFind(callId);
    if (found == m_runningCalls.constEnd())
        return;
    const KorvanMcpActiveCall call = *found;
    m_runningCalls.erase(found);
    Q_EMIT callFinished(call.toolName, succeeded ? QStringLiteral("succeeded") : QStringLiteral("failed"),
                        call.elapsedTimer.elapsed());
    if (!call.readOnly) {
        --m_activeControlCalls;
        if (m_activeControlCalls == 0)
            m_idleTimer->start();
    }
}

void KorvanMcpActivityMonitor::recordRejectedCall(const QString &toolName)
{
    Q_EMIT callFinished(toolName, QStringLiteral("rejectedWhilePaused"), 0);
}

void KorvanMcpActivityMonitor::updateControlActive()
{
    const bool active = m_activeControlCalls > 0 || m_idleTimer->isActive();
    if (active == m_controlActive)
        return;
    m_controlActive = active;
    Q_EMIT controlActiveChanged();
}

} // namespace KorvanZizo
