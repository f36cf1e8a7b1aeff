#include "KeyringSession.h"

#include "platform/CredentialStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <functional>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>

#include <csignal>
#include <unistd.h>

namespace {

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // The daemons' pipes are served by the event loop.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

bool loginCollectionReady()
{
    QProcess query;
    query.start(QStringLiteral("dbus-send"),
                {"--session", "--print-reply", "--dest=org.freedesktop.secrets",
                 "/org/freedesktop/secrets/collection/login", "org.freedesktop.DBus.Properties.Get",
                 "string:org.freedesktop.Secret.Collection", "string:Locked"});
    return query.waitForFinished(5000) && query.exitCode() == 0
           && query.readAllStandardOutput().contains("boolean false");
}

// Each daemon runs in a session of its own, so that nothing it signals to
// its process group reaches the test.
void startDetached(QProcess &process, const QString &program, const QStringList &arguments)
{
    process.setChildProcessModifier([] { ::setsid(); });
    process.start(program, arguments);
}

} // namespace

bool KeyringSession::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty();
}

QString KeyringSession::start()
{
    if (!m_busDir.isValid())
        return QStringLiteral("no temporary folder");
    // A bus without service activation: the only Secret Service on it is the
    // keyring started below.
    QFile busConfig(m_busDir.filePath(QStringLiteral("bus.conf")));
    if (!busConfig.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write the bus configuration");
    busConfig.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                    "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    busConfig.close();
    startDetached(m_bus, QStringLiteral("dbus-daemon"),
                  {"--config-file=" + busConfig.fileName(), "--nofork", "--print-address=1"});
    if (!m_bus.waitForStarted(5000) || !m_bus.waitForReadyRead(5000))
        return QStringLiteral("dbus-daemon did not start");
    const QByteArray address = m_bus.readLine().trimmed();
    if (address.isEmpty())
        return QStringLiteral("dbus-daemon printed no address");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    // The keyring reads the login password on standard input; a fresh login
    // keyring is created with it, unlocked, as the default.
    startDetached(m_keyring, QStringLiteral("gnome-keyring-daemon"),
                  {"--foreground", "--unlock", "--components=secrets"});
    if (!m_keyring.waitForStarted(5000))
        return QStringLiteral("gnome-keyring-daemon did not start");
    m_keyring.write("korvan-test-login");
    m_keyring.waitForBytesWritten(5000);
    m_keyring.closeWriteChannel();
    if (!waitFor(loginCollectionReady, 10000))
        return QStringLiteral("the login keyring did not unlock: ")
               + QString::fromLocal8Bit(m_keyring.readAllStandardError());
    // The collection answers before the keyring takes requests through the
    // Secret Service library; wait until a real write goes through.
    const auto probe = CredentialStore::createPlatformStore(QStringLiteral("Korvan-Veviv-Keyring-Probe"));
    if (!waitFor([&] { return probe->write(QStringLiteral("probe"), QStringLiteral("x")).ok; }, 10000))
        return QStringLiteral("the keyring takes no entries");
    probe->remove(QStringLiteral("probe"));
    return {};
}

KeyringSession::~KeyringSession()
{
    // The Secret Service library's bus connection raises SIGTERM in this
    // process when the bus goes away, as a desktop session ending would.
    std::signal(SIGTERM, SIG_IGN);
    for (QProcess *process : {&m_keyring, &m_bus}) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}
