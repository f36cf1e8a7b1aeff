// A stand-in for the adb program, for tests. It appends its exact argument
// list to a log and answers from a scenario file.
//
// Environment:
//   KORVAN_FAKE_ADB_SCENARIO  path of the scenario (JSON), required
//   KORVAN_FAKE_ADB_LOG       path of the call log; defaults to the scenario's "log"
//
// Scenario:
//   { "log": "/path/calls.log",
//     "rules": [ { "args": ["-s", "SERIAL", "shell", "getprop"],  // argument prefix
//                  "match": "prefix" | "exact",                 // default "prefix"
//                  "stdout": "...", "stderr": "...",
//                  "exitCode": 0, "delayMs": 0,
//                  "action": "listen", ... } ],
//     "phones": [ { "serial": "R58M", "fingerprint": "...", "server": "/path/fake_scrcpy_server",
//                   "behaviour": { ... } } ],
//     "fallback": { "stdout": "...", "exitCode": 0 } }
// An element of "args" that ends in "*" matches any argument that begins with
// the text before it. The first rule whose "args" match answers. Without a
// match a phone of "phones" answers the mirroring commands addressed to it
// with "-s" (below); otherwise the fallback answers, and without a fallback
// the call fails with exit code 1.
//
// Mirroring commands of a phone (its state lives in "phones/<serial>/" beside
// the scenario):
//   shell getprop ro.build.fingerprint          the phone's "fingerprint"
//   push LOCAL REMOTE                           LOCAL must exist; REMOTE is recorded
//                                               with the file that now stands there
//   shell "chmod 755 P && exec P"               runs the file pushed to P in place of
//       this process, standard input and output passed through, with the
//       phone's state folder in KORVAN_FAKE_PHONE_STATE (the gamepad bridge)
//   reverse localabstract:NAME tcp:PORT         recorded in reverse/NAME
//   reverse --remove localabstract:NAME         fails when NAME is not open
//   reverse --remove-all, reverse --list
//   shell CLASSPATH=JAR app_process / com.genymobile.scrcpy.Server VERSION OPTIONS...
//       needs JAR pushed and the tunnel of "scid=" open; becomes the phone's
//       "server" program with --port (the tunnel's port), --state and
//       --behaviour (the phone's "behaviour"), so the child is the server
//   shell pkill -f com.genymobile.scrcpy.Server ends the running servers
//       (exit code 1 when none ran)
//   forward tcp:P tcp:R                         P then reaches the phone's port R, as
//       adb's server makes it: a relay process listens on 127.0.0.1:P and joins
//       each connection to 127.0.0.1:<the phone's "autojsPort"> when R is 7347
//       (the AutoJS host stand-in); without "autojsPort" nothing listens
//       behind P, and neither does anything for another R. Recorded in
//       forward/P with the relay's pid; the relay ends with the scenario.
//   forward --remove tcp:P                      ends the relay; fails when P is not open
// Phone shell (files live in "phones/<serial>/storage/", which is the phone's
// "/sdcard"; other phone paths do not exist):
//   pull REMOTE LOCAL                           copies the file; LOCAL may be a folder.
//       A phone's "files" object (phone path -> text) holds files at any
//       path, written to LOCAL as UTF-8; a path listed in its "failingPulls"
//       fails with exit code 1
//   shell cat PATH..., shell rm [-f] PATH...
//   shell wm size                               the phone's "wmSize", by default
//                                               "Physical size: 1080x2400"
//   shell uiautomator dump [PATH]               writes the phone's "uiHierarchy" (XML
//       text) to PATH (default /sdcard/window_dump.xml) and prints where, in the
//       real tool's words
//   shell dumpsys window                        the phone's "dumpsysWindow" text, when
//                                               it has one (samples: DumpsysSamples.h)
//   shell pm list packages                      one "package:ID" line per entry of the
//                                               phone's "packages" array, repeats kept
// A phone with "phoneShell": true runs every other shell command as its own
// shell does: the arguments after "shell" joined with single spaces, as adb
// sends them, are run by "sh -c" with only the phone's tools on PATH (the
// logging stand-ins of fake_phone_tool.cpp: mkdir, cat, rm, sleep, screencap,
// screenrecord, am, monkey, settings, the tripwire reboot, and kill in place
// of the shell's own) and
// "/sdcard" in the line standing for the phone's storage folder. Text the
// line writes into files keeps the folder's path; cat shows it as "/sdcard"
// again.
// A phone with "offline": true answers every command with adb's
// "error: device 'SERIAL' offline".
// A phone's "delays" object holds milliseconds to wait before answering, by
// command: "getprop", "push", "reverse", "pkill", "pull", "uiautomator".
// Every call is logged as one line: its arguments as a compact JSON array.
//
// Actions (run after stdout/stderr are written and the delay has passed):
//   "listen": listen on TCP "port" of 127.0.0.1 and ::1, write
//             "listening <pid>" and stay until killed. "ignoreTerminate": true
//             ignores SIGTERM; "fork": true also forks a second process that
//             shares the listening sockets (and writes its own line).

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtCore/QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <vector>

namespace {

bool matches(const QJsonObject &rule, const QStringList &arguments)
{
    const QJsonArray pattern = rule.value(QStringLiteral("args")).toArray();
    const bool exact = rule.value(QStringLiteral("match")).toString() == QStringLiteral("exact");
    if (exact ? pattern.size() != arguments.size() : pattern.size() > arguments.size())
        return false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QString expected = pattern.at(i).toString();
        const bool matched = expected.endsWith(QLatin1Char('*'))
                                 ? arguments.at(i).startsWith(expected.chopped(1))
                                 : arguments.at(i) == expected;
        if (!matched)
            return false;
    }
    return true;
}

void appendLog(const QString &path, const QStringList &arguments)
{
    if (path.isEmpty())
        return;
    QByteArray line = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    line.append('\n');
    // One write of a whole line in append mode keeps concurrent calls apart.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
    ::close(fd);
}

int listenOn(int family, quint16 port)
{
    const int fd = ::socket(family, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    int bound = -1;
    if (family == AF_INET) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    } else {
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_loopback;
        bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    }
    if (bound != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

[[noreturn]] void listenAction(const QJsonObject &rule)
{
    const auto port = quint16(rule.value(QStringLiteral("port")).toInt());
    if (listenOn(AF_INET, port) < 0) {
        std::fprintf(stderr, "fake adb: cannot listen on 127.0.0.1:%u\n", unsigned(port));
        std::_Exit(3);
    }
    listenOn(AF_INET6, port); // absent IPv6 is not an error
    if (rule.value(QStringLiteral("ignoreTerminate")).toBool())
        std::signal(SIGTERM, SIG_IGN);
    if (rule.value(QStringLiteral("fork")).toBool())
        ::fork();
    std::printf("listening %d\n", int(::getpid()));
    std::fflush(stdout);
    for (;;)
        ::pause();
}

// ---- A phone that answers the mirroring commands

constexpr char kServerMainClass[] = "com.genymobile.scrcpy.Server";

struct Reply
{
    QByteArray out;
    QByteArray err;
    int exitCode = 0;
};

QString phoneStateDir(const QString &scenarioPath, const QString &serial)
{
    QString safe = serial;
    for (QChar &c : safe) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    }
    const QString dir = QFileInfo(scenarioPath).absolutePath() + QStringLiteral("/phones/") + safe;
    QDir().mkpath(dir + QStringLiteral("/reverse"));
    QDir().mkpath(dir + QStringLiteral("/servers"));
    return dir;
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

void writeText(const QString &path, const QString &text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8());
}

void appendLine(const QString &path, const QString &text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(text.toUtf8() + '\n');
}

// Socket names become file names; the scrcpy names are plain ASCII.
QString reversePath(const QString &state, const QString &name)
{
    return state + QStringLiteral("/reverse/") + QString(name).replace(QLatin1Char('/'), QLatin1Char('_'));
}

Reply reverseCommand(const QString &state, const QString &serial, const QStringList &args)
{
    const QDir reverseDir(state + QStringLiteral("/reverse"));
    if (args.value(0) == QLatin1String("--list")) {
        Reply reply;
        for (const QString &name : reverseDir.entryList(QDir::Files, QDir::Name))
            reply.out += QStringLiteral("%1 localabstract:%2 tcp:%3\n")
                             .arg(serial, name, readText(reverseDir.filePath(name)))
                             .toUtf8();
        return reply;
    }
    if (args.value(0) == QLatin1String("--remove-all")) {
        for (const QString &name : reverseDir.entryList(QDir::Files))
            QFile::remove(reverseDir.filePath(name));
        return {};
    }
    if (args.value(0) == QLatin1String("--remove") && args.size() == 2) {
        const QString name = args.at(1).section(QLatin1Char(':'), 1);
        if (!args.at(1).startsWith(QLatin1String("localabstract:")) || !QFile::remove(reversePath(state, name)))
            return {{}, QStringLiteral("adb: error: listener '%1' not found\n").arg(args.at(1)).toUtf8(), 1};
        return {};
    }
    if (args.size() == 2 && args.at(0).startsWith(QLatin1String("localabstract:"))
        && args.at(1).startsWith(QLatin1String("tcp:"))) {
        bool ok = false;
        const uint port = args.at(1).mid(4).toUInt(&ok);
        if (!ok || port == 0 || port > 65535)
            return {{}, QStringLiteral("adb: error: cannot bind listener: bad port '%1'\n").arg(args.at(1)).toUtf8(), 1};
        writeText(reversePath(state, args.at(0).section(QLatin1Char(':'), 1)), QString::number(port));
        return {};
    }
    return {{}, QByteArray("adb: usage: reverse --list | [--no-rebind] REMOTE LOCAL | --remove REMOTE | --remove-all\n"), 1};
}

// ---- Forwards: a relay process per local port

constexpr quint16 kAutojsHostPort = 7347;

QString forwardPath(const QString &state, quint16 port)
{
    QDir().mkpath(state + QStringLiteral("/forward"));
    return state + QStringLiteral("/forward/") + QString::number(port);
}

int connectLoopback(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// Joins every connection accepted on listenFd to the host's port, byte for
// byte in both directions, until the scenario file is gone or it is killed.
[[noreturn]] void relayLoop(int listenFd, quint16 hostPort, const QByteArray &scenarioPath)
{
    struct Pair { int a; int b; };
    std::vector<Pair> pairs;
    std::signal(SIGPIPE, SIG_IGN);
    for (;;) {
        if (::access(scenarioPath.constData(), F_OK) != 0)
            std::_Exit(0);
        std::vector<pollfd> fds{pollfd{listenFd, short(POLLIN), 0}};
        for (const Pair &pair : pairs) {
            fds.push_back(pollfd{pair.a, short(POLLIN), 0});
            fds.push_back(pollfd{pair.b, short(POLLIN), 0});
        }
        if (::poll(fds.data(), nfds_t(fds.size()), 200) <= 0)
            continue;
        // Only the pairs that were polled have entries in fds; one accepted
        // below waits for the next round.
        const size_t polled = pairs.size();
        if (fds[0].revents & POLLIN) {
            const int client = ::accept(listenFd, nullptr, nullptr);
            if (client >= 0) {
                const int host = connectLoopback(hostPort);
                if (host < 0)
                    ::close(client); // adb closes the connection when the phone refuses it
                else
                    pairs.push_back({client, host});
            }
        }
        std::vector<Pair> kept;
        for (size_t i = 0; i < pairs.size(); ++i) {
            if (i >= polled) {
                kept.push_back(pairs[i]);
                continue;
            }
            bool open = true;
            for (int side = 0; side < 2 && open; ++side) {
                const pollfd &entry = fds[1 + 2 * i + size_t(side)];
                if (!(entry.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char buffer[65536];
                const ssize_t got = ::read(entry.fd, buffer, sizeof buffer);
                const int other = side == 0 ? pairs[i].b : pairs[i].a;
                open = got > 0 && writeAll(other, buffer, got);
            }
            if (open) {
                kept.push_back(pairs[i]);
            } else {
                ::close(pairs[i].a);
                ::close(pairs[i].b);
            }
        }
        pairs = kept;
    }
}

bool processAlive(pid_t pid)
{
    return pid > 0 && ::kill(pid, 0) == 0;
}

Reply forwardCommand(const QString &scenarioPath, const QString &state, const QJsonObject &phone,
                     const QStringList &args)
{
    const auto localPort = [](const QString &endpoint, quint16 *port) {
        bool ok = false;
        const uint value = endpoint.startsWith(QLatin1String("tcp:")) ? endpoint.mid(4).toUInt(&ok) : 0;
        *port = quint16(value);
        return ok && value > 0 && value <= 65535;
    };
    quint16 port = 0;
    if (args.size() == 2 && args.at(0) == QLatin1String("--remove")) {
        const QString record = localPort(args.at(1), &port) ? forwardPath(state, port) : QString();
        if (record.isEmpty() || !QFile::exists(record))
            return {{}, QStringLiteral("adb: error: listener '%1' not found\n").arg(args.at(1)).toUtf8(), 1};
        const pid_t relay = pid_t(readText(record).toInt());
        if (relay > 0)
            ::kill(relay, SIGTERM);
        QFile::remove(record);
        return {};
    }
    quint16 remote = 0;
    if (args.size() != 2 || !localPort(args.at(0), &port) || !localPort(args.at(1), &remote))
        return {{}, QByteArray("adb: usage: forward --list | [--no-rebind] LOCAL REMOTE | --remove LOCAL | --remove-all\n"), 1};
    const QString record = forwardPath(state, port);
    if (QFile::exists(record)) {
        const pid_t relay = pid_t(readText(record).toInt());
        if (relay == 0 || processAlive(relay))
            return {};
    }
    const auto hostPort = quint16(phone.value(QStringLiteral("autojsPort")).toInt());
    if (hostPort == 0 || remote != kAutojsHostPort) {
        writeText(record, QStringLiteral("0"));
        return {};
    }
    const int listenFd = listenOn(AF_INET, port);
    if (listenFd < 0)
        return {{}, QStringLiteral("adb: error: cannot bind listener: %1\n")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)))
                        .toUtf8(),
                1};
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t relay = ::fork();
    if (relay == 0) {
        ::setsid();
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        relayLoop(listenFd, hostPort, QFile::encodeName(scenarioPath));
    }
    ::close(listenFd);
    if (relay < 0)
        return {{}, QByteArray("adb: error: cannot start the forward\n"), 1};
    writeText(record, QString::number(relay));
    return {};
}

// Where the phone keeps what was pushed to REMOTE: the local file's path.
QString pushedFilePath(const QString &state, const QString &remote)
{
    QDir().mkpath(state + QStringLiteral("/files"));
    return state + QStringLiteral("/files/") + QString(remote).replace(QLatin1Char('/'), QLatin1Char('_'));
}

Reply pushCommand(const QString &state, const QStringList &args)
{
    if (args.size() != 2)
        return {{}, QByteArray("adb: usage: push LOCAL... REMOTE\n"), 1};
    const QFileInfo local(args.at(0));
    if (!local.isFile())
        return {{}, QStringLiteral("adb: error: cannot stat '%1': No such file or directory\n").arg(args.at(0)).toUtf8(), 1};
    appendLine(state + QStringLiteral("/pushed.log"), args.at(1));
    writeText(pushedFilePath(state, args.at(1)), local.absoluteFilePath());
    return {QStringLiteral("%1: 1 file pushed, 0 skipped. 42.0 MB/s (%2 bytes in 0.001s)\n")
                .arg(args.at(0))
                .arg(local.size())
                .toUtf8(),
            {},
            0};
}

bool isOurServer(pid_t pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(kServerMainClass);
}

Reply pkillCommand(const QString &state)
{
    const QDir servers(state + QStringLiteral("/servers"));
    bool killed = false;
    for (const QString &name : servers.entryList(QDir::Files)) {
        const pid_t pid = pid_t(name.toInt());
        if (pid > 0 && isOurServer(pid) && ::kill(pid, SIGTERM) == 0)
            killed = true;
        QFile::remove(servers.filePath(name));
    }
    return {{}, {}, killed ? 0 : 1};
}

[[noreturn]] void finishWith(const Reply &reply)
{
    std::fwrite(reply.out.constData(), 1, size_t(reply.out.size()), stdout);
    std::fwrite(reply.err.constData(), 1, size_t(reply.err.size()), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(reply.exitCode);
}

// Runs the phone's stand-in server in place of this process, as "adb shell"
// runs the server for as long as the server lives.
Reply serverCommand(const QString &state, const QJsonObject &phone, const QStringList &shell)
{
    const qsizetype mainClass = shell.indexOf(QLatin1String(kServerMainClass));
    const QString classPath = shell.value(0).startsWith(QLatin1String("CLASSPATH="))
                                  ? shell.value(0).mid(10)
                                  : QString();
    QStringList pushed = readText(state + QStringLiteral("/pushed.log")).split(QLatin1Char('\n'));
    if (classPath.isEmpty() || !pushed.contains(classPath))
        return {QStringLiteral("Error: Could not find class '%1' in %2\n")
                    .arg(QLatin1String(kServerMainClass), classPath)
                    .toUtf8(),
                {},
                1};
    QString socketName;
    for (const QString &argument : shell.mid(mainClass + 2)) {
        if (argument.startsWith(QLatin1String("scid=")))
            socketName = QStringLiteral("scrcpy_") + argument.mid(5);
    }
    const QString port = readText(reversePath(state, socketName));
    if (socketName.isEmpty() || port.isEmpty())
        return {QByteArray("[server] ERROR: Could not connect to the desktop: java.io.IOException: Connection refused\n"),
                {},
                1};

    const QString program = phone.value(QStringLiteral("server")).toString();
    QStringList serverArgs{QStringLiteral("--port"), port, QStringLiteral("--state"), state,
                           QStringLiteral("--behaviour"),
                           QString::fromUtf8(QJsonDocument(phone.value(QStringLiteral("behaviour")).toObject())
                                                 .toJson(QJsonDocument::Compact)),
                           QStringLiteral("--")};
    serverArgs += shell.mid(mainClass);
    writeText(state + QStringLiteral("/servers/") + QString::number(::getpid()), program);
    std::fflush(stdout);
    QList<QByteArray> storage;
    storage << QFile::encodeName(program);
    for (const QString &argument : serverArgs)
        storage << argument.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(argv.front(), argv.data());
    return {{}, QStringLiteral("/system/bin/sh: app_process: cannot start the server: %1\n")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)))
                    .toUtf8(),
            127};
}

// Runs a pushed program in place of this process, as "adb shell" runs a
// program for as long as it lives.
Reply execPushedCommand(const QString &state, const QString &remote)
{
    const QString local = readText(pushedFilePath(state, remote));
    if (local.isEmpty())
        return {{}, QStringLiteral("/system/bin/sh: %1: inaccessible or not found\n").arg(remote).toUtf8(), 127};
    qputenv("KORVAN_FAKE_PHONE_STATE", QFile::encodeName(state));
    std::fflush(stdout);
    QByteArray program = QFile::encodeName(local);
    char *argv[] = {program.data(), nullptr};
    ::execv(argv[0], argv);
    return {{}, QStringLiteral("/system/bin/sh: %1: %2\n").arg(remote, QString::fromLocal8Bit(std::strerror(errno))).toUtf8(),
            126};
}

// ---- The phone's shell: its storage and the user-interface tools

constexpr char kPhoneStorageRoot[] = "/sdcard";
constexpr char kDefaultUiDumpPath[] = "/sdcard/window_dump.xml";
constexpr char kDefaultWmSize[] = "Physical size: 1080x2400";

// The local file behind a phone path under /sdcard; empty for any other path.
QString phoneStoragePath(const QString &state, const QString &remote)
{
    const QString root = QLatin1String(kPhoneStorageRoot);
    if (remote != root && !remote.startsWith(root + QLatin1Char('/')))
        return {};
    const QString relative = remote.mid(root.size());
    if (relative.split(QLatin1Char('/')).contains(QLatin1String("..")))
        return {};
    QDir().mkpath(state + QStringLiteral("/storage"));
    return state + QStringLiteral("/storage") + relative;
}

QByteArray noSuchFile(const QString &tool, const QString &path)
{
    return QStringLiteral("%1: %2: No such file or directory\n").arg(tool, path).toUtf8();
}

Reply pullCommand(const QString &state, const QJsonObject &phone, const QStringList &args)
{
    if (args.size() != 2)
        return {{}, QByteArray("adb: usage: pull [-a] REMOTE... LOCAL\n"), 1};
    const QByteArray failedStat = QStringLiteral("adb: error: failed to stat remote object '%1': No such file or directory\n")
                                      .arg(args.at(0))
                                      .toUtf8();
    if (phone.value(QStringLiteral("failingPulls")).toArray().contains(args.at(0)))
        return {{}, failedStat, 1};
    const QJsonObject fixtures = phone.value(QStringLiteral("files")).toObject();
    if (fixtures.contains(args.at(0))) {
        QString target = args.at(1);
        if (QFileInfo(target).isDir())
            target = QDir(target).filePath(args.at(0).section(QLatin1Char('/'), -1));
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {{}, QStringLiteral("adb: error: cannot create '%1': Permission denied\n").arg(target).toUtf8(), 1};
        file.write(fixtures.value(args.at(0)).toString().toUtf8());
        return {QStringLiteral("%1: 1 file pulled, 0 skipped.\n").arg(args.at(0)).toUtf8(), {}, 0};
    }
    const QString source = phoneStoragePath(state, args.at(0));
    if (source.isEmpty() || !QFileInfo(source).isFile())
        return {{}, failedStat, 1};
    QString target = args.at(1);
    if (QFileInfo(target).isDir())
        target = QDir(target).filePath(QFileInfo(source).fileName());
    QFile::remove(target);
    if (!QFile::copy(source, target))
        return {{}, QStringLiteral("adb: error: cannot create '%1': Permission denied\n").arg(target).toUtf8(), 1};
    return {QStringLiteral("%1: 1 file pulled, 0 skipped.\n").arg(args.at(0)).toUtf8(), {}, 0};
}

Reply catCommand(const QString &state, const QStringList &paths)
{
    Reply reply;
    for (const QString &path : paths) {
        QFile file(phoneStoragePath(state, path));
        if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) {
            reply.err += noSuchFile(QStringLiteral("cat"), path);
            reply.exitCode = 1;
            continue;
        }
        // Lines run by the phone's shell wrote the storage folder where
        // they said "/sdcard"; the phone shows it as it was written.
        reply.out += file.readAll().replace(QFile::encodeName(state + QStringLiteral("/storage")),
                                            QByteArray(kPhoneStorageRoot));
    }
    return reply;
}

Reply rmCommand(const QString &state, QStringList args)
{
    const bool force = !args.isEmpty() && args.first() == QLatin1String("-f");
    if (force)
        args.removeFirst();
    Reply reply;
    for (const QString &path : std::as_const(args)) {
        const QString local = phoneStoragePath(state, path);
        if ((local.isEmpty() || !QFile::remove(local)) && !force) {
            reply.err += noSuchFile(QStringLiteral("rm"), path);
            reply.exitCode = 1;
        }
    }
    return reply;
}

Reply uiautomatorDumpCommand(const QString &state, const QJsonObject &phone, const QStringList &args)
{
    const QString remote = args.isEmpty() ? QString::fromLatin1(kDefaultUiDumpPath) : args.first();
    const QString local = phoneStoragePath(state, remote);
    if (!local.isEmpty())
        QDir().mkpath(QFileInfo(local).absolutePath());
    QFile file(local);
    if (local.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {QStringLiteral("ERROR: could not write the dump to %1\n").arg(remote).toUtf8(), {}, 1};
    const QString hierarchy = phone.value(QStringLiteral("uiHierarchy"))
                                  .toString(QStringLiteral("<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>"
                                                           "<hierarchy rotation=\"0\" />"));
    file.write(hierarchy.toUtf8());
    file.close();
    // The tool's own spelling.
    return {QStringLiteral("UI hierchary dumped to: %1\n").arg(remote).toUtf8(), {}, 0};
}

// Answers a shell command of the phone's own shell, or returns false.
bool answerPhoneShell(const QString &state, const QJsonObject &phone, const QStringList &shell)
{
    // Command lists and options beyond these stay with the scenario's fallback.
    static const QStringList operators{QStringLiteral("&&"), QStringLiteral("||"), QStringLiteral(";"),
                                       QStringLiteral("|"), QStringLiteral(">")};
    if (shell.isEmpty() || std::any_of(shell.cbegin(), shell.cend(), [](const QString &word) { return operators.contains(word); }))
        return false;
    const QString &tool = shell.first();
    const QStringList operands = shell.mid(tool == QLatin1String("rm") && shell.value(1) == QLatin1String("-f") ? 2 : 1);
    const bool plainOperands = !operands.isEmpty() && std::none_of(operands.cbegin(), operands.cend(), [](const QString &word) {
        return word.startsWith(QLatin1Char('-'));
    });
    if (tool == QLatin1String("cat") && plainOperands)
        finishWith(catCommand(state, operands));
    if (tool == QLatin1String("rm") && plainOperands)
        finishWith(rmCommand(state, shell.mid(1)));
    if (shell == QStringList{QStringLiteral("wm"), QStringLiteral("size")})
        finishWith({phone.value(QStringLiteral("wmSize")).toString(QLatin1String(kDefaultWmSize)).toUtf8() + '\n', {}, 0});
    if (shell == QStringList{QStringLiteral("dumpsys"), QStringLiteral("window")}
        && phone.contains(QStringLiteral("dumpsysWindow")))
        finishWith({phone.value(QStringLiteral("dumpsysWindow")).toString().toUtf8(), {}, 0});
    if (shell == QStringList{QStringLiteral("pm"), QStringLiteral("list"), QStringLiteral("packages")}
        && phone.contains(QStringLiteral("packages"))) {
        QByteArray listing;
        for (const QJsonValue &id : phone.value(QStringLiteral("packages")).toArray())
            listing += "package:" + id.toString().toUtf8() + '\n';
        finishWith({listing, {}, 0});
    }
    if (tool == QLatin1String("uiautomator") && shell.value(1) == QLatin1String("dump") && shell.size() <= 3) {
        const int ms = phone.value(QStringLiteral("delays")).toObject().value(QLatin1String("uiautomator")).toInt();
        if (ms > 0)
            QThread::msleep(ulong(ms));
        finishWith(uiautomatorDumpCommand(state, phone, shell.mid(2)));
    }
    return false;
}

// ---- The phone's own shell for any other command line

constexpr char kPhoneToolProgram[] = "fake_phone_tool";

QString ownFolder()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? QFileInfo(QString::fromLocal8Bit(path, length)).absolutePath() : QString();
}

// The phone's tools: links to the phone tool program, made on first use.
QString phoneToolFolder(const QString &state)
{
    static const QStringList tools{QStringLiteral("am"),           QStringLiteral("cat"),       QStringLiteral("kill"),
                                   QStringLiteral("mkdir"),        QStringLiteral("monkey"),    QStringLiteral("rm"),
                                   QStringLiteral("screencap"),    QStringLiteral("screenrecord"),
                                   QStringLiteral("sleep"),        QStringLiteral("settings"),
                                   QStringLiteral("reboot")};
    const QString folder = state + QStringLiteral("/bin");
    QDir().mkpath(folder);
    const QByteArray program = QFile::encodeName(ownFolder() + QLatin1Char('/') + QLatin1String(kPhoneToolProgram));
    for (const QString &tool : tools) {
        // Calls running side by side may both make a link; one of them wins.
        [[maybe_unused]] const int linked =
            ::symlink(program.constData(), QFile::encodeName(folder + QLatin1Char('/') + tool).constData());
    }
    return folder;
}

// Runs the command line in place of this process, as "adb shell" runs it on
// the phone for as long as it lives.
Reply phoneShellLine(const QString &state, const QJsonObject &phone, const QString &line)
{
    const QString storage = state + QStringLiteral("/storage");
    QDir().mkpath(storage);
    static const QRegularExpression sdcard(QStringLiteral("/sdcard(?=$|[^A-Za-z0-9_.-])"));
    QString mapped = line;
    mapped.replace(sdcard, storage);
    const QString tools = phoneToolFolder(state);
    // The phone's shell user signals only its own processes; a function
    // takes the place of the shell's built-in kill.
    const QString script = QStringLiteral("kill() { '%1/kill' \"$@\"; }\n%2").arg(tools, mapped);
    qputenv("PATH", QFile::encodeName(tools));
    qputenv("KORVAN_FAKE_PHONE_STATE", QFile::encodeName(state));
    qputenv("KORVAN_FAKE_PHONE_STORAGE", QFile::encodeName(storage));
    qputenv("KORVAN_FAKE_PHONE", QJsonDocument(phone).toJson(QJsonDocument::Compact));
    if (::chdir(QFile::encodeName(storage).constData()) != 0)
        return {{}, QByteArray("/system/bin/sh: cannot enter the phone's storage\n"), 126};
    std::fflush(stdout);
    QByteArray text = script.toLocal8Bit();
    char shell[] = "/bin/sh";
    char option[] = "-c";
    char *argv[] = {shell, option, text.data(), nullptr};
    ::execv(shell, argv);
    return {{}, QStringLiteral("fake adb: cannot run the phone's shell: %1\n")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)))
                    .toUtf8(),
            127};
}

// Answers a mirroring command of a phone of the scenario, or returns false.
bool answerAsPhone(const QString &scenarioPath, const QJsonObject &scenario, const QStringList &arguments)
{
    if (arguments.size() < 3 || arguments.at(0) != QLatin1String("-s"))
        return false;
    QJsonObject phone;
    for (const QJsonValue &value : scenario.value(QStringLiteral("phones")).toArray()) {
        if (value.toObject().value(QStringLiteral("serial")).toString() == arguments.at(1))
            phone = value.toObject();
    }
    if (phone.isEmpty())
        return false;
    if (phone.value(QStringLiteral("offline")).toBool())
        finishWith({{}, QStringLiteral("error: device '%1' offline\n").arg(arguments.at(1)).toUtf8(), 1});
    const QString state = phoneStateDir(scenarioPath, arguments.at(1));
    const QString command = arguments.at(2);
    const QStringList rest = arguments.mid(3);
    const auto delay = [&phone](const char *key) {
        const int ms = phone.value(QStringLiteral("delays")).toObject().value(QLatin1String(key)).toInt();
        if (ms > 0)
            QThread::msleep(ulong(ms));
    };
    if (command == QLatin1String("push") || command == QLatin1String("reverse"))
        delay(command == QLatin1String("push") ? "push" : "reverse");
    if (command == QLatin1String("push"))
        finishWith(pushCommand(state, rest));
    if (command == QLatin1String("reverse"))
        finishWith(reverseCommand(state, arguments.at(1), rest));
    if (command == QLatin1String("forward"))
        finishWith(forwardCommand(scenarioPath, state, phone, rest));
    if (command == QLatin1String("pull")) {
        delay("pull");
        finishWith(pullCommand(state, phone, rest));
    }
    if (command != QLatin1String("shell"))
        return false;
    // One shell argument holding the whole command line reads like several.
    const QStringList shell = rest.size() == 1 ? rest.at(0).split(QLatin1Char(' '), Qt::SkipEmptyParts) : rest;
    if (!shell.isEmpty() && (shell.first() == QLatin1String("getprop") || shell.first() == QLatin1String("pkill")))
        delay(shell.first() == QLatin1String("getprop") ? "getprop" : "pkill");
    if (shell == QStringList{QStringLiteral("getprop"), QStringLiteral("ro.build.fingerprint")})
        finishWith({phone.value(QStringLiteral("fingerprint")).toString().toUtf8() + '\n', {}, 0});
    if (shell == QStringList{QStringLiteral("pkill"), QStringLiteral("-f"), QLatin1String(kServerMainClass)})
        finishWith(pkillCommand(state));
    if (shell.size() == 6 && shell.at(0) == QLatin1String("chmod") && shell.at(1) == QLatin1String("755")
        && shell.at(3) == QLatin1String("&&") && shell.at(4) == QLatin1String("exec") && shell.at(2) == shell.at(5))
        finishWith(execPushedCommand(state, shell.at(5)));
    if (shell.size() >= 5 && shell.at(1) == QLatin1String("app_process") && shell.contains(QLatin1String(kServerMainClass)))
        finishWith(serverCommand(state, phone, shell));
    if (answerPhoneShell(state, phone, shell))
        return true;
    if (phone.value(QStringLiteral("phoneShell")).toBool() && !rest.isEmpty())
        finishWith(phoneShellLine(state, phone, rest.join(QLatin1Char(' '))));
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    const QString scenarioPath = qEnvironmentVariable("KORVAN_FAKE_ADB_SCENARIO");
    QFile scenarioFile(scenarioPath);
    if (scenarioPath.isEmpty() || !scenarioFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "fake adb: no scenario\n");
        return 1;
    }
    const QJsonObject scenario = QJsonDocument::fromJson(scenarioFile.readAll()).object();
    QString logPath = qEnvironmentVariable("KORVAN_FAKE_ADB_LOG");
    if (logPath.isEmpty())
        logPath = scenario.value(QStringLiteral("log")).toString();
    appendLog(logPath, arguments);

    QJsonObject answer;
    bool found = false;
    for (const QJsonValue &value : scenario.value(QStringLiteral("rules")).toArray()) {
        if (matches(value.toObject(), arguments)) {
            answer = value.toObject();
            found = true;
            break;
        }
    }
    if (!found)
        answerAsPhone(scenarioPath, scenario, arguments);
    if (!found && scenario.contains(QStringLiteral("fallback"))) {
        answer = scenario.value(QStringLiteral("fallback")).toObject();
        found = true;
    }
    if (!found) {
        std::fprintf(stderr, "fake adb: no rule for %s\n", qPrintable(arguments.join(QLatin1Char(' '))));
        return 1;
    }

    const QByteArray out = answer.value(QStringLiteral("stdout")).toString().toUtf8();
    const QByteArray err = answer.value(QStringLiteral("stderr")).toString().toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fwrite(err.constData(), 1, size_t(err.size()), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    const int delayMs = answer.value(QStringLiteral("delayMs")).toInt();
    if (delayMs > 0)
        QThread::msleep(ulong(delayMs));
    // "waitForFile": the command ends only once the test has made that file
    // (at most 30 s), so a test can change the scenario while it runs.
    const QString gate = answer.value(QStringLiteral("waitForFile")).toString();
    if (!gate.isEmpty()) {
        for (int waited = 0; waited < 30000 && !QFileInfo::exists(gate); waited += 10)
            QThread::msleep(10);
    }
    if (answer.value(QStringLiteral("action")).toString() == QStringLiteral("listen"))
        listenAction(answer);
    return answer.value(QStringLiteral("exitCode")).toInt();
}
