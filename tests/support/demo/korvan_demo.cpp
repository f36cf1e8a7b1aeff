// Korvan beside stand-in phones, for trying it without a phone (scripts/run
// --demo). It empties the demo data folder, points the user's folders there,
// serves the stand-in web service, sets the fake adb up with the demo phones
// (DemoPhones.h) and runs the Korvan of the fake-phone tree, whose shipped adb
// is the fake adb. When Korvan ends, every process it left behind ends too.
//
//   korvan_demo --folder DIR [-- KORVAN-ARGUMENTS...]
//
// DIR holds everything the demo writes: Korvan's settings and data, the
// temporary files and the fake adb's phones. A folder that exists, is not
// empty and was not made by this program is refused, never emptied.
// SIGTERM, SIGINT and SIGHUP ask Korvan to quit as at log-out.
#include "support/MainWindowPreset.h"
#include "support/demo/DemoPhones.h"
#include "support/fake_web_service/FakeWebService.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QProcess>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr char kMarkerName[] = ".korvan-demo-folder";
constexpr int kQuitLimitMs = 30000;

void say(const QString &line)
{
    std::fprintf(stderr, "korvan demo: %s\n", qPrintable(line));
    std::fflush(stderr);
}

// Empties the demo folder for a fresh start. Only a folder this program made
// (it holds the marker) or an empty or missing one is used.
bool prepareFolder(const QString &path, QString *error)
{
    QDir folder(path);
    if (folder.exists() && !folder.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (!QFileInfo(folder.filePath(QLatin1String(kMarkerName))).isFile()) {
            *error = QStringLiteral("%1 is not empty and is not a demo folder; choose another with KORVAN_DEMO_DIR")
                         .arg(path);
            return false;
        }
        if (!folder.removeRecursively()) {
            *error = QStringLiteral("cannot empty %1").arg(path);
            return false;
        }
    }
    if (!QDir().mkpath(path)) {
        *error = QStringLiteral("cannot make %1").arg(path);
        return false;
    }
    QFile marker(folder.filePath(QLatin1String(kMarkerName)));
    if (!marker.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write in %1").arg(path);
        return false;
    }
    marker.write("Korvan's demo data; emptied at every demo start.\n");
    return true;
}

// Points the user's folders into the demo folder, so that Korvan's settings,
// data folder and temporary files, and the stand-ins' files, stay there.
void isolateUserFolders(const QString &root)
{
    const auto folder = [&root](const char *name) {
        const QString path = root + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(path);
        return path;
    };
    const QString config = folder("config");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder("data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(folder("cache")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(folder("state")));
    qputenv("TMPDIR", QFile::encodeName(folder("tmp")));
    // The display's and the sound server's sockets live in the user's
    // runtime folder; Korvan keeps nothing there, so it stays when there is one.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = folder("runtime");
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }
    // Without a session bus, D-Bus clients would start one and note it in
    // the home folder; the demo goes without.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QFile userDirs(config + QStringLiteral("/user-dirs.dirs"));
    if (userDirs.open(QIODevice::WriteOnly)) {
        userDirs.write("XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(folder("Documents")) + "\"\n");
        userDirs.write("XDG_DESKTOP_DIR=\"" + QFile::encodeName(folder("Desktop")) + "\"\n");
    }
}

// ---- Ending what Korvan left behind

// Every process below `root`, read from /proc.
QList<pid_t> descendantsOf(pid_t root)
{
    QHash<pid_t, QList<pid_t>> children;
    QDirIterator entries(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        bool isPid = false;
        const pid_t pid = pid_t(entries.next().section(QLatin1Char('/'), -1).toInt(&isPid));
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children[pid_t(fields.at(1).toInt())].append(pid);
    }
    QList<pid_t> found;
    QList<pid_t> pending{root};
    while (!pending.isEmpty()) {
        const QList<pid_t> below = children.value(pending.takeFirst());
        found += below;
        pending += below;
    }
    return found;
}

void reapChildren()
{
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// Ends the stand-ins still running (servers, forwards' relays, adb calls):
// they are this process's descendants, adopted here when their parents ended.
// Asked to end first; what is left after a while is killed.
void endLeftovers()
{
    reapChildren();
    QList<pid_t> left = descendantsOf(::getpid());
    if (left.isEmpty())
        return;
    say(QStringLiteral("ending %1 stand-in process(es) left behind").arg(left.size()));
    for (int round = 0; round < 60 && !left.isEmpty(); ++round) {
        const int ending = round < 30 ? SIGTERM : SIGKILL;
        for (const pid_t pid : std::as_const(left))
            ::kill(pid, ending);
        ::usleep(100000);
        reapChildren();
        left = descendantsOf(::getpid());
    }
}

int g_signalPipe[2] = {-1, -1};

void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char **argv)
{
    // Processes whose parents end are adopted here rather than by init, so
    // that the stand-ins Korvan started can be found and ended afterwards.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    QCoreApplication app(argc, argv);

    QStringList arguments = app.arguments().mid(1);
    QStringList korvanArguments;
    if (const qsizetype end = arguments.indexOf(QStringLiteral("--")); end >= 0) {
        korvanArguments = arguments.mid(end + 1);
        arguments = arguments.mid(0, end);
    }
    if (arguments.size() != 2 || arguments.at(0) != QLatin1String("--folder") || arguments.at(1).isEmpty()) {
        std::fprintf(stderr, "usage: korvan_demo --folder DIR [-- KORVAN-ARGUMENTS...]\n");
        return 2;
    }
    const QString folder = QDir(arguments.at(1)).absolutePath();
    QString error;
    if (!prepareFolder(folder, &error)) {
        say(error);
        return 1;
    }
    isolateUserFolders(folder);
    KorvanTest::presetMainWindow();

    FakeWebService service;
    service.setAppInfoReply(*FakeWebService::scenario(QStringLiteral("current")));
    if (!service.listen()) {
        say(QStringLiteral("the stand-in web service cannot listen on 127.0.0.1"));
        return 1;
    }
    qputenv("KORVAN_API_BASE_URL", service.baseUrl().toUtf8());

    FakeAdb adb;
    adb.on({QStringLiteral("kill-server")}, QString());
    const auto phones = DemoPhones::install(adb);

    const QString korvanFolder = QCoreApplication::applicationDirPath();
    const QString adbFolder = korvanFolder + QStringLiteral("/third_party/adb/") + QLatin1String(KORVAN_PLATFORM_FOLDER);
    qputenv("PATH", QFile::encodeName(adbFolder) + ':' + qgetenv("PATH"));

    say(QStringLiteral("Korvan with four stand-in phones: test programs that answer as adb and as the phone's "
                       "mirroring server do (real H.264 video and Opus sound); no real phone is used."));
    for (const DemoPhones::Phone &phone : DemoPhones::kPhones) {
        const bool ready = DemoPhones::isReady(phone);
        say(QStringLiteral("  %1  %2%3")
                .arg(QLatin1String(phone.serial), -20)
                .arg(*phone.transport ? QStringLiteral("USB") : QStringLiteral("Wi-Fi"),
                     ready ? QStringLiteral(", ready, %1 x %2").arg(phone.screenWidth).arg(phone.screenHeight)
                           : QStringLiteral(", USB debugging not allowed yet")));
    }
    say(QStringLiteral("Demo data folder: %1 (apart from your own Korvan data; emptied at every demo start).")
            .arg(folder));
    say(QStringLiteral("Try Devices > Scan Devices, add the phones to the group and start mirroring. "
                       "Quitting Korvan stops every stand-in."));

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        say(QStringLiteral("cannot watch for quit signals"));
        return 1;
    }
    struct sigaction action{};
    action.sa_handler = onQuitSignal;
    ::sigemptyset(&action.sa_mask);
    for (const int quitSignal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(quitSignal, &action, nullptr);

    QProcess korvan;
    korvan.setProcessChannelMode(QProcess::ForwardedChannels);
    // Korvan ends with this program, even when this program is killed.
    korvan.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    QTimer killTimer;
    killTimer.setSingleShot(true);
    QObject::connect(&killTimer, &QTimer::timeout, &korvan, &QProcess::kill);
    QSocketNotifier quitSignals(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&quitSignals, &QSocketNotifier::activated, &korvan, [&korvan, &killTimer] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[0], &byte, 1);
        if (korvan.state() == QProcess::NotRunning)
            return;
        korvan.terminate();
        if (!killTimer.isActive())
            killTimer.start(kQuitLimitMs);
    });
    int exitCode = 1;
    QObject::connect(&korvan, &QProcess::finished, &app, [&exitCode](int code, QProcess::ExitStatus status) {
        exitCode = status == QProcess::NormalExit ? code : 1;
        QCoreApplication::quit();
    });
    QObject::connect(&korvan, &QProcess::errorOccurred, &app, [&korvan](QProcess::ProcessError problem) {
        if (problem == QProcess::FailedToStart) {
            say(QStringLiteral("cannot start %1: %2").arg(korvan.program(), korvan.errorString()));
            QCoreApplication::quit();
        }
    });
    korvan.start(korvanFolder + QStringLiteral("/Korvan"), korvanArguments);
    app.exec();
    if (korvan.state() != QProcess::NotRunning) {
        korvan.kill();
        korvan.waitForFinished(5000);
    }
    endLeftovers();
    say(QStringLiteral("every stand-in has stopped; the demo data stays in %1 until the next demo.").arg(folder));
    return exitCode;
}
