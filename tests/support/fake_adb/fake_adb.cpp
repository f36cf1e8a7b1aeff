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
//     "fallback": { "stdout": "...", "exitCode": 0 } }
// An element of "args" that ends in "*" matches any argument that begins with
// the text before it. The first rule whose "args" match answers. Without a match the fallback
// answers, and without a fallback the call fails with exit code 1.
// Every call is logged as one line: its arguments as a compact JSON array.
//
// Actions (run after stdout/stderr are written and the delay has passed):
//   "listen": listen on TCP "port" of 127.0.0.1 and ::1, write
//             "listening <pid>" and stay until killed. "ignoreTerminate": true
//             ignores SIGTERM; "fork": true also forks a second process that
//             shares the listening sockets (and writes its own line).

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>
#include <QtCore/QThread>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
    if (answer.value(QStringLiteral("action")).toString() == QStringLiteral("listen"))
        listenAction(answer);
    return answer.value(QStringLiteral("exitCode")).toInt();
}
