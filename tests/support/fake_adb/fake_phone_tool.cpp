// The programs on the PATH of the fake adb's phone shell, for tests: one
// program that acts as the tool it is called as (its link's name). Each call
// is logged, then answered as the phone's own tool would.
//
// Environment (set by the fake adb):
//   KORVAN_FAKE_PHONE_STATE    the phone's state folder; calls are logged to
//                              "shell.log" in it, one JSON array a line, with
//                              the phone's storage shown as "/sdcard"
//   KORVAN_FAKE_PHONE_STORAGE  the local folder that stands for "/sdcard"
//   KORVAN_FAKE_PHONE          the phone's scenario object (JSON)
//
// Tools:
//   mkdir [-p] DIR..., cat FILE..., rm [-f] FILE..., sleep SECONDS
//   screencap -p [FILE]   a PNG of the phone's picture (its behaviour's still
//                         "picture" at "screenWidth" x "screenHeight", mid grey
//                         without one), to FILE or standard output
//   screenrecord FILE     records until SIGINT, then writes FILE and exits; it
//                         also stops after 180 s, like the real tool, and when
//                         the phone's state folder is gone
//   am broadcast -a ACTION -d URI   "Broadcast completed: result=0"; the
//                         phone's "mediaScanFails": true makes it fail
//   am force-stop PACKAGE   succeeds
//   monkey -p PACKAGE ...  starts the package's launcher activity; a name that
//                         is no Android package name (or, with the phone's
//                         "packages" list, one not in it) has no activity:
//                         "** No activities found to run, monkey aborted."
//   settings get NAMESPACE KEY, settings put NAMESPACE KEY VALUE   the phone's
//                         settings, kept in "settings/" of its state folder;
//                         system screen_brightness reads 128 until it is put
//   reboot                a tripwire: nothing a test sends may reboot the
//                         phone; the call is logged, "tripwire" is written
//                         in the phone's state folder and the call fails
//   kill [-SIGNAL] PID... signals only the phone's own processes (those of
//                         screenrecord): -1 and 0 reach all of them, any other
//                         process is not permitted, as for the phone's shell user

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtCore/QThread>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char kStorageRoot[] = "/sdcard";
constexpr int kRecordLimitSeconds = 180;

QString g_state;
QString g_storage;
QJsonObject g_phone;

QString toPhonePath(QString text)
{
    if (!g_storage.isEmpty())
        text.replace(g_storage, QLatin1String(kStorageRoot));
    return text;
}

void logCall(const QString &tool, const QStringList &args)
{
    QJsonArray call{tool};
    for (const QString &arg : args)
        call.append(toPhonePath(arg));
    QByteArray line = QJsonDocument(call).toJson(QJsonDocument::Compact);
    line.append('\n');
    const int fd = ::open(QFile::encodeName(g_state + QStringLiteral("/shell.log")).constData(),
                          O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
    ::close(fd);
}

void out(const QString &text, FILE *stream = stdout)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

int mkdirTool(QStringList args)
{
    const bool parents = !args.isEmpty() && args.first() == QLatin1String("-p");
    if (parents)
        args.removeFirst();
    int code = 0;
    for (const QString &dir : std::as_const(args)) {
        const bool made = parents ? QDir().mkpath(dir) : QDir().mkdir(dir);
        if (!made) {
            out(QStringLiteral("mkdir: '%1': No such file or directory\n").arg(toPhonePath(dir)), stderr);
            code = 1;
        }
    }
    return code;
}

int catTool(const QStringList &args)
{
    int code = 0;
    for (const QString &path : args) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            out(QStringLiteral("cat: %1: No such file or directory\n").arg(toPhonePath(path)), stderr);
            code = 1;
            continue;
        }
        const QByteArray bytes = toPhonePath(QString::fromUtf8(file.readAll())).toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    }
    std::fflush(stdout);
    return code;
}

int rmTool(QStringList args)
{
    const bool force = !args.isEmpty() && args.first() == QLatin1String("-f");
    if (force)
        args.removeFirst();
    int code = 0;
    for (const QString &path : std::as_const(args)) {
        if (!QFile::remove(path) && !force) {
            out(QStringLiteral("rm: %1: No such file or directory\n").arg(toPhonePath(path)), stderr);
            code = 1;
        }
    }
    return code;
}

// BT.601 limited range, as the phone's encoder takes its picture.
QColor fromYuv(const QJsonArray &yuv)
{
    const double y = 1.164 * (yuv.at(0).toDouble() - 16);
    const double u = yuv.at(1).toDouble() - 128;
    const double v = yuv.at(2).toDouble() - 128;
    const auto clamp = [](double c) { return std::clamp(int(c + 0.5), 0, 255); };
    return QColor(clamp(y + 1.596 * v), clamp(y - 0.392 * u - 0.813 * v), clamp(y + 2.017 * u));
}

QImage phonePicture()
{
    const QJsonObject behaviour = g_phone.value(QStringLiteral("behaviour")).toObject();
    const int width = behaviour.value(QStringLiteral("screenWidth")).toInt(1080);
    const int height = behaviour.value(QStringLiteral("screenHeight")).toInt(2400);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    const QString kind = behaviour.value(QStringLiteral("picture")).toString();
    const QJsonArray yuv = behaviour.value(QStringLiteral("yuv")).toArray();
    if (kind == QLatin1String("solid") && yuv.size() == 3) {
        image.fill(fromYuv(yuv));
    } else if (kind == QLatin1String("quadrants") && yuv.size() == 4) {
        QPainter painter(&image);
        for (int q = 0; q < 4; ++q)
            painter.fillRect((q % 2) * width / 2, (q / 2) * height / 2, width - width / 2, height - height / 2,
                             fromYuv(yuv.at(q).toArray()));
    }
    return image;
}

int screencapTool(const QStringList &args)
{
    if (args.value(0) != QLatin1String("-p")) {
        out(QStringLiteral("usage: screencap [-hp] [-d display-id] [FILENAME]\n"), stderr);
        return 1;
    }
    const QImage image = phonePicture();
    if (args.size() < 2) {
        QFile standardOutput;
        return standardOutput.open(stdout, QIODevice::WriteOnly) && image.save(&standardOutput, "PNG") ? 0 : 1;
    }
    if (!image.save(args.at(1), "PNG")) {
        out(QStringLiteral("Error opening file: %1 (No such file or directory)\n").arg(toPhonePath(args.at(1))),
            stderr);
        return 1;
    }
    return 0;
}

std::atomic<bool> g_interrupted{false};

void onInterrupt(int)
{
    g_interrupted = true;
}

QString processRecord(qint64 pid)
{
    return g_state + QStringLiteral("/processes/") + QString::number(pid);
}

int screenrecordTool(const QStringList &args)
{
    if (args.size() != 1) {
        out(QStringLiteral("Must specify output file (see --help).\n"), stderr);
        return 2;
    }
    // A command in the background of a non-interactive shell starts with
    // SIGINT ignored; the real tool installs its own handler all the same.
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    QDir().mkpath(g_state + QStringLiteral("/processes"));
    const QString record = processRecord(::getpid());
    QFile marker(record);
    if (!marker.open(QIODevice::WriteOnly))
        return 1;
    marker.close();
    const auto start = std::chrono::steady_clock::now();
    while (!g_interrupted && QFileInfo::exists(g_state)
           && std::chrono::steady_clock::now() - start < std::chrono::seconds(kRecordLimitSeconds))
        QThread::msleep(20);
    QFile::remove(record);
    QFile file(args.first());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    // An MP4's leading file-type box.
    file.write(QByteArray::fromHex("0000001866747970"
                                   "6d703432000000006d70343269736f6d"));
    return 0;
}

int amTool(const QStringList &args)
{
    if (args.value(0) == QLatin1String("force-stop") && args.size() == 2)
        return 0;
    if (args.value(0) == QLatin1String("broadcast")) {
        const QString action = args.value(args.indexOf(QLatin1String("-a")) + 1);
        const QString data = args.value(args.indexOf(QLatin1String("-d")) + 1);
        if (!args.contains(QLatin1String("-a"))) {
            out(QStringLiteral("Error: no intent action given\n"), stderr);
            return 1;
        }
        if (g_phone.value(QStringLiteral("mediaScanFails")).toBool()) {
            out(QStringLiteral("Exception occurred while executing 'broadcast':\njava.lang.SecurityException: "
                               "Permission Denial: not allowed to send broadcast %1\n")
                    .arg(action),
                stderr);
            return 255;
        }
        out(QStringLiteral("Broadcasting: Intent { act=%1 dat=%2 flg=0x400000 }\nBroadcast completed: result=0\n")
                .arg(action, toPhonePath(data)));
        return 0;
    }
    out(QStringLiteral("Unknown command: %1\n").arg(args.value(0)), stderr);
    return 1;
}

bool isInstalledPackage(const QString &name)
{
    static const QRegularExpression packageName(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*(\\.[A-Za-z][A-Za-z0-9_]*)+$"));
    if (!packageName.match(name).hasMatch())
        return false;
    const QJsonValue installed = g_phone.value(QStringLiteral("packages"));
    return !installed.isArray() || installed.toArray().contains(name);
}

int monkeyTool(const QStringList &args)
{
    const qsizetype package = args.indexOf(QLatin1String("-p"));
    if (package < 0 || package + 1 >= args.size() || !isInstalledPackage(args.at(package + 1))) {
        out(QStringLiteral("** No activities found to run, monkey aborted.\n"));
        return 252;
    }
    out(QStringLiteral("  bash arg: -p\n  bash arg: %1\nEvents injected: 1\n").arg(args.at(package + 1)));
    return 0;
}

int killTool(const QStringList &args)
{
    int signalNumber = SIGTERM;
    QStringList pids = args;
    if (!pids.isEmpty() && pids.first().startsWith(QLatin1Char('-')) && pids.size() > 1) {
        const QString name = pids.takeFirst().mid(1);
        bool numeric = false;
        const int number = name.toInt(&numeric);
        signalNumber = numeric ? number : name == QLatin1String("INT") ? SIGINT : name == QLatin1String("KILL") ? SIGKILL : SIGTERM;
    }
    const QStringList own = QDir(g_state + QStringLiteral("/processes")).entryList(QDir::Files);
    int code = 0;
    for (const QString &text : std::as_const(pids)) {
        bool numeric = false;
        const qint64 pid = text.toLongLong(&numeric);
        if (!numeric) {
            out(QStringLiteral("kill: bad pid '%1'\n").arg(text), stderr);
            code = 1;
            continue;
        }
        const QStringList targets = pid <= 0 ? own : own.contains(text) ? QStringList{text} : QStringList{};
        if (targets.isEmpty() && pid > 0) {
            out(QStringLiteral("kill: %1: Operation not permitted\n").arg(pid), stderr);
            code = 1;
        }
        for (const QString &target : targets)
            ::kill(pid_t(target.toLongLong()), signalNumber);
    }
    return code;
}

QString settingPath(const QString &nameSpace, const QString &key)
{
    return g_state + QStringLiteral("/settings/") + nameSpace + QLatin1Char('.') + key;
}

int settingsTool(const QStringList &args)
{
    if (args.size() == 3 && args.at(0) == QLatin1String("get")) {
        QFile file(settingPath(args.at(1), args.at(2)));
        if (file.open(QIODevice::ReadOnly))
            out(QString::fromUtf8(file.readAll()) + QLatin1Char('\n'));
        else if (args.at(1) == QLatin1String("system") && args.at(2) == QLatin1String("screen_brightness"))
            out(QStringLiteral("128\n"));
        else
            out(QStringLiteral("null\n"));
        return 0;
    }
    if (args.size() == 4 && args.at(0) == QLatin1String("put")) {
        QDir().mkpath(g_state + QStringLiteral("/settings"));
        QFile file(settingPath(args.at(1), args.at(2)));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        file.write(args.at(3).toUtf8());
        return 0;
    }
    out(QStringLiteral("usage:  settings [--user <USER_ID> | current] get namespace key\n"), stderr);
    return 255;
}

int rebootTool()
{
    QFile tripwire(g_state + QStringLiteral("/tripwire"));
    if (tripwire.open(QIODevice::WriteOnly | QIODevice::Append))
        tripwire.write("reboot\n");
    out(QStringLiteral("reboot: the test phone must never reboot\n"), stderr);
    return 1;
}

int sleepTool(const QStringList &args)
{
    QThread::msleep(ulong(args.value(0).toDouble() * 1000));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QString tool = QFileInfo(QFile::decodeName(argv[0])).fileName();
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    g_state = qEnvironmentVariable("KORVAN_FAKE_PHONE_STATE");
    g_storage = qEnvironmentVariable("KORVAN_FAKE_PHONE_STORAGE");
    g_phone = QJsonDocument::fromJson(qgetenv("KORVAN_FAKE_PHONE")).object();
    logCall(tool, args);

    if (tool == QLatin1String("mkdir"))
        return mkdirTool(args);
    if (tool == QLatin1String("cat"))
        return catTool(args);
    if (tool == QLatin1String("rm"))
        return rmTool(args);
    if (tool == QLatin1String("sleep"))
        return sleepTool(args);
    if (tool == QLatin1String("screencap"))
        return screencapTool(args);
    if (tool == QLatin1String("screenrecord"))
        return screenrecordTool(args);
    if (tool == QLatin1String("am"))
        return amTool(args);
    if (tool == QLatin1String("monkey"))
        return monkeyTool(args);
    if (tool == QLatin1String("kill"))
        return killTool(args);
    if (tool == QLatin1String("settings"))
        return settingsTool(args);
    if (tool == QLatin1String("reboot"))
        return rebootTool();
    out(QStringLiteral("/system/bin/sh: %1: inaccessible or not found\n").arg(tool), stderr);
    return 127;
}
