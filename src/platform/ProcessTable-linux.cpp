#include "platform/ProcessTable.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

// Linux keeps all of this under /proc: the socket tables in /proc/net/tcp and
// /proc/net/tcp6, a process's descriptors as links "socket:[inode]" under
// /proc/<pid>/fd, its executable as the link /proc/<pid>/exe and its start
// time in clock ticks since boot as field 22 of /proc/<pid>/stat.

namespace ProcessTable {

namespace {

// Socket state of a listening TCP socket in the tables.
constexpr char kTcpListenState[] = "0A";

bool readListeningInodes(const QString &tablePath, quint16 port, QSet<QByteArray> *inodes)
{
    QFile table(tablePath);
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = table.readAll().split('\n');
    // Columns: sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> columns = lines.at(i).simplified().split(' ');
        if (columns.size() < 10 || columns.at(3) != kTcpListenState)
            continue;
        const QByteArray &local = columns.at(1);
        const qsizetype colon = local.lastIndexOf(':');
        bool ok = false;
        const uint localPort = local.mid(colon + 1).toUInt(&ok, 16);
        if (ok && localPort == port && columns.at(9) != "0")
            inodes->insert(columns.at(9));
    }
    return true;
}

qint64 bootTimeSeconds()
{
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : stat.readAll().split('\n')) {
        if (line.startsWith("btime "))
            return line.mid(6).trimmed().toLongLong();
    }
    return 0;
}

} // namespace

ListenerLookup listenersOnTcpPort(quint16 port)
{
    ListenerLookup lookup;
    QDir proc(QStringLiteral("/proc"));
    if (!proc.exists()) {
        lookup.status = ListenerLookup::Unavailable;
        return lookup;
    }
    QSet<QByteArray> inodes;
    const bool haveV4 = readListeningInodes(QStringLiteral("/proc/net/tcp"), port, &inodes);
    const bool haveV6 = readListeningInodes(QStringLiteral("/proc/net/tcp6"), port, &inodes);
    if (!haveV4 && !haveV6) {
        lookup.status = ListenerLookup::Failed;
        return lookup;
    }
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (entries.isEmpty()) {
        lookup.status = ListenerLookup::Failed;
        return lookup;
    }
    if (inodes.isEmpty())
        return lookup;

    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid, 10);
        if (!isPid || pid <= 0)
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        const QStringList descriptors = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &descriptor : descriptors) {
            // The raw link text is "socket:[inode]" for a socket.
            char buffer[64];
            const QByteArray linkPath = QFile::encodeName(fds.filePath(descriptor));
            const ssize_t length = ::readlink(linkPath.constData(), buffer, sizeof buffer - 1);
            if (length <= 0)
                continue;
            const QByteArray raw(buffer, length);
            if (!raw.startsWith("socket:[") || !raw.endsWith(']'))
                continue;
            if (inodes.contains(raw.mid(8, raw.size() - 9))) {
                lookup.processIds.append(pid);
                break;
            }
        }
    }
    std::sort(lookup.processIds.begin(), lookup.processIds.end());
    return lookup;
}

bool readIdentity(qint64 pid, Identity *identity)
{
    if (pid <= 0)
        return false;
    char buffer[4096];
    const QByteArray exeLink = QStringLiteral("/proc/%1/exe").arg(pid).toLocal8Bit();
    const ssize_t length = ::readlink(exeLink.constData(), buffer, sizeof buffer);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof buffer))
        return false;
    const QString canonical = QFileInfo(QFile::decodeName(QByteArray(buffer, length))).canonicalFilePath();
    if (canonical.isEmpty())
        return false;

    QFile statFile(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!statFile.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = statFile.readAll();
    // The command name (field 2) is in parentheses and may hold spaces.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // fields[0] is field 3 (state); the start time is field 22.
    constexpr qsizetype kStartTimeIndex = 22 - 3;
    if (fields.size() <= kStartTimeIndex)
        return false;
    bool ok = false;
    const qint64 ticks = fields.at(kStartTimeIndex).toLongLong(&ok);
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (!ok || ticksPerSecond <= 0)
        return false;
    identity->executablePath = canonical;
    identity->startTimeUs = bootTimeSeconds() * 1000000 + ticks * 1000000 / ticksPerSecond;
    return true;
}

int sendSignal(qint64 pid, Signal signal)
{
    if (pid <= 0)
        return EINVAL;
    if (::kill(static_cast<pid_t>(pid), signal == Signal::Kill ? SIGKILL : SIGTERM) == 0)
        return 0;
    return errno;
}

int noSuchProcessError()
{
    return ESRCH;
}

} // namespace ProcessTable
