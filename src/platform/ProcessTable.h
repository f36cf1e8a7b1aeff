#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

// What the adb server recovery needs to know about the computer's processes:
// who listens on a TCP port, a process's executable and start time, and the
// termination signals.
namespace ProcessTable {

struct Identity
{
    QString executablePath; // canonical, links resolved
    qint64 startTimeUs = 0; // start time in microseconds; equal values mean the same process
};

struct ListenerLookup
{
    enum Status {
        Ok,
        Unavailable, // the process list cannot be asked for at all
        Failed,      // the process list or the socket table could not be read
    };
    Status status = Ok;
    // Every process holding a TCP socket of either address family in the
    // listening state on the port, ascending, each once. Processes and
    // descriptors that cannot be read are passed over.
    QList<qint64> processIds;
};

ListenerLookup listenersOnTcpPort(quint16 port);

// False when the process is gone, cannot be read, or its executable path is
// empty or no longer exists.
bool readIdentity(qint64 pid, Identity *identity);

enum class Signal { Terminate, Kill };
// 0 when the signal was sent, else the system error number (ESRCH: the
// process is gone).
int sendSignal(qint64 pid, Signal signal);
// The system error number of a process that does not exist.
int noSuchProcessError();

} // namespace ProcessTable
