#pragma once

#include "automation/KorvanZizoRunner.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QMutex>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QWaitCondition>

#include <functional>

// The pause machinery a debug run shares between the interface thread and
// its worker. Held by std::shared_ptr; stopping is final.
namespace KorvanZizo {

enum KorvanZizoDebugCommand : int { DebugCommandNone = 0, DebugCommandStep = 1, DebugCommandContinue = 2,
                                    DebugCommandRunToEnd = 3, DebugCommandStop = 4 };

// "continuous" 0, "step" 1.
enum KorvanZizoDebugRunMode : int { DebugRunContinuous = 0, DebugRunStep = 1 };

// The mode word trimmed and lower-cased; false for any other word.
bool parseDebugRunMode(const QString &text, KorvanZizoDebugRunMode *mode);
// "waiting", "running", "succeeded", "noResult", "failed"; empty otherwise.
QString debugNodePhaseName(KorvanZizoDebugNodePhase phase);

class KorvanZizoDebugSession
{
public:
    using NodeHandler = std::function<void(const KorvanZizoDebugNodeLocation &, KorvanZizoDebugNodePhase)>;

    KorvanZizoDebugSession(int mode, const QSet<QString> &breakpoints);
    KorvanZizoDebugSession(const KorvanZizoDebugSession &) = delete;
    KorvanZizoDebugSession &operator=(const KorvanZizoDebugSession &) = delete;

    // The flow id, U+001F, the node id: equal node ids of two flows differ.
    static QString breakpointKey(const QString &zizoId, const QString &nodeId);

    // Worker thread, before every node: true lets the node run. Pauses at a
    // breakpoint or after a step until a command, a stop or the deadline. A
    // command given while not paused is kept for the next pause, which then
    // does not wait.
    bool waitBeforeNode(const KorvanZizoDebugNodeLocation &location, QDeadlineTimer deadline);

    // Any thread.
    void step();
    void continueRun();
    void runToEnd();
    void stop();
    void setBreakpoint(const QString &zizoId, const QString &nodeId, bool enabled);
    bool isStopped() const;
    void setNodeHandler(NodeHandler handler);

private:
    // Holds the mutex: stores the command unless stopped and wakes waiters.
    void command(KorvanZizoDebugCommand command, const char *name, bool wakeAll);

    QSet<QString> breakpoints;
    mutable QMutex m_mutex;
    QWaitCondition m_condition;
    KorvanZizoDebugCommand pendingCommand = DebugCommandNone;
    bool pauseAtNextNode = false;
    bool runningToEnd = false;
    bool stopped = false;
    NodeHandler nodeHandler;
};

} // namespace KorvanZizo
