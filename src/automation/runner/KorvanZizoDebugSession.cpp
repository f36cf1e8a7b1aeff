#include "automation/runner/KorvanZizoDebugSession.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "platform/ThreadHandOver.h"

#include <QtCore/QMutexLocker>

namespace KorvanZizo {

bool parseDebugRunMode(const QString &text, KorvanZizoDebugRunMode *mode)
{
    const QString word = text.trimmed().toLower();
    if (word == QLatin1String("continuous"))
        *mode = DebugRunContinuous;
    else if (word == QLatin1String("step"))
        *mode = DebugRunStep;
    else
        return false;
    return true;
}

QString debugNodePhaseName(KorvanZizoDebugNodePhase phase)
{
    switch (phase) {
    case KorvanZizoDebugNodePhase::Waiting:
        return QStringLiteral("waiting");
    case KorvanZizoDebugNodePhase::Running:
        return QStringLiteral("running");
    case KorvanZizoDebugNodePhase::Succeeded:
        return QStringLiteral("succeeded");
    case KorvanZizoDebugNodePhase::NoResult:
        return QStringLiteral("noResult");
    case KorvanZizoDebugNodePhase::Failed:
        return QStringLiteral("failed");
    }
    return {};
}

KorvanZizoDebugSession::KorvanZizoDebugSession(int mode, const QSet<QString> &breakpoints)
    : breakpoints(breakpoints)
    , pauseAtNextNode(mode == DebugRunStep)
{
    KV_DEBUG(logAutomation) << "automation debug session created" << "mode"
                            << (mode == DebugRunStep ? "step" : "continuous") << "breakpointCount"
                            << breakpoints.size();
}

QString KorvanZizoDebugSession::breakpointKey(const QString &zizoId, const QString &nodeId)
{
    return zizoId + QChar(0x1F) + nodeId;
}

bool KorvanZizoDebugSession::waitBeforeNode(const KorvanZizoDebugNodeLocation &location, QDeadlineTimer deadline)
{
    QMutexLocker locker(&m_mutex);
    if (stopped || deadline.hasExpired())
        return false;
    const bool hit = !runningToEnd && breakpoints.contains(breakpointKey(location.zizoId, location.nodeId));
    if (!hit && !pauseAtNextNode)
        return true;

    pauseAtNextNode = false;
    const NodeHandler handler = nodeHandler;
    locker.unlock();
    if (handler)
        handler(location, KorvanZizoDebugNodePhase::Waiting);
    KV_DEBUG(logAutomation) << "automation debug node waiting" << "zizoId" << location.zizoId << "nodeId"
                            << location.nodeId << "breakpoint" << hit;

    locker.relock();
    while (!stopped) {
        if (pendingCommand == DebugCommandStep || pendingCommand == DebugCommandContinue
            || pendingCommand == DebugCommandRunToEnd) {
            if (deadline.hasExpired())
                break;
            if (pendingCommand == DebugCommandRunToEnd)
                runningToEnd = true;
            else if (pendingCommand == DebugCommandStep)
                pauseAtNextNode = true;
            pendingCommand = DebugCommandNone;
            return true;
        }
        if (!waitOnCondition(m_condition, m_mutex, deadline))
            break;
    }
    return false;
}

void KorvanZizoDebugSession::command(KorvanZizoDebugCommand command, const char *name, bool wakeAll)
{
    const QMutexLocker locker(&m_mutex);
    if (stopped)
        return;
    pendingCommand = command;
    KV_DEBUG(logAutomation) << "automation debug command" << "command" << name;
    if (wakeAll)
        m_condition.wakeAll();
    else
        m_condition.wakeOne();
}

void KorvanZizoDebugSession::step()
{
    command(DebugCommandStep, "step", false);
}

void KorvanZizoDebugSession::continueRun()
{
    command(DebugCommandContinue, "continue", true);
}

void KorvanZizoDebugSession::runToEnd()
{
    command(DebugCommandRunToEnd, "runToEnd", true);
}

void KorvanZizoDebugSession::stop()
{
    const QMutexLocker locker(&m_mutex);
    stopped = true;
    pendingCommand = DebugCommandStop;
    KV_DEBUG(logAutomation) << "automation debug command" << "command" << "stop";
    m_condition.wakeAll();
}

void KorvanZizoDebugSession::setBreakpoint(const QString &zizoId, const QString &nodeId, bool enabled)
{
    const QMutexLocker locker(&m_mutex);
    const QString key = breakpointKey(zizoId, nodeId);
    if (enabled)
        breakpoints.insert(key);
    else
        breakpoints.remove(key);
    KV_DEBUG(logAutomation) << "automation debug breakpoint updated" << "zizoId" << zizoId << "nodeId" << nodeId
                            << "enabled" << enabled << "ignoredByRunToEnd" << runningToEnd;
}

bool KorvanZizoDebugSession::isStopped() const
{
    const QMutexLocker locker(&m_mutex);
    return stopped;
}

void KorvanZizoDebugSession::setNodeHandler(NodeHandler handler)
{
    const QMutexLocker locker(&m_mutex);
    nodeHandler = std::move(handler);
}

} // namespace KorvanZizo
