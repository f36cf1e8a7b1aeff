// The demo command (scripts/run --demo) as a newcomer runs it, on the X
// server of the test with what this build made: Korvan comes up beside the
// stand-in phones in a demo data folder of its own, a scan finds the three
// ready phones and the unauthorised one, one phone mirrors with a moving
// picture, and quitting leaves no stand-in behind.
#include "KorvanRun.h"
#include "ProgramScreen.h"
#include "support/KorvanTestMain.h"
#include "support/SlowMachine.h"
#include "support/demo/DemoPhones.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include <algorithm>
#include <csignal>
#include <iterator>
#include <sys/types.h>

using namespace ProgramScreen;

namespace {

const QString kOutputDir = QStringLiteral(KORVAN_TEST_OUTPUT_DIR);

// The demo command of this build, with its data in `demoFolder` and the
// user's home folder at `home`.
QProcessEnvironment demoEnvironment(const QString &demoFolder, const QString &home)
{
    QProcessEnvironment changes;
    changes.insert(QStringLiteral("HOME"), home);
    changes.insert(QStringLiteral("KORVAN_IN_TOOLCHAIN"), QStringLiteral("1"));
    changes.insert(QStringLiteral("KORVAN_RUN_BUILD_DIR"), QStringLiteral(KORVAN_BUILD_DIR));
    changes.insert(QStringLiteral("KORVAN_DEMO_DIR"), demoFolder);
    // The test's own X server is the display.
    changes.insert(QStringLiteral("KORVAN_XVFB"), QString());
    return changes;
}

const QString kRunScript = QStringLiteral(KORVAN_SOURCE_DIR "/scripts/run");

// The processes started beside the demo: Korvan and every stand-in, which
// inherit the fake adb's scenario from the demo folder.
struct DemoProcess
{
    pid_t pid;
    QByteArray commandLine;
    QString program;
};

QList<DemoProcess> processesOfDemo(const QString &demoFolder)
{
    const QByteArray marker = "KORVAN_FAKE_ADB_SCENARIO=" + QFile::encodeName(demoFolder) + '/';
    QList<DemoProcess> found;
    QDirIterator entries(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        const QString path = entries.next();
        bool isPid = false;
        const pid_t pid = pid_t(QFileInfo(path).fileName().toInt(&isPid));
        QFile environmentFile(path + QStringLiteral("/environ"));
        if (!isPid || !environmentFile.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> variables = environmentFile.readAll().split('\0');
        if (!std::any_of(variables.cbegin(), variables.cend(),
                         [&marker](const QByteArray &variable) { return variable.startsWith(marker); }))
            continue;
        QFile commandLine(path + QStringLiteral("/cmdline"));
        (void)commandLine.open(QIODevice::ReadOnly);
        found.append({pid, commandLine.readAll().replace('\0', ' '),
                      QFileInfo(path + QStringLiteral("/exe")).symLinkTarget()});
    }
    return found;
}

QString describe(const QList<DemoProcess> &processes)
{
    QStringList lines;
    for (const DemoProcess &process : processes)
        lines << QStringLiteral("%1 %2").arg(process.pid).arg(QString::fromLocal8Bit(process.commandLine));
    return lines.join(QLatin1Char('\n'));
}

// The fake adb's folder inside the demo folder: where its call log and its
// phones' records lie.
QString fakeAdbFolder(const QString &demoFolder)
{
    QDirIterator files(demoFolder, {QStringLiteral("scenario.json")}, QDir::Files, QDirIterator::Subdirectories);
    return files.hasNext() ? QFileInfo(files.next()).absolutePath() : QString();
}

QList<QStringList> adbCalls(const QString &adbFolder)
{
    QList<QStringList> calls;
    QFile log(adbFolder + QStringLiteral("/calls.log"));
    if (!log.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (!line.isEmpty())
            calls << QJsonDocument::fromJson(line).toVariant().toStringList();
    }
    return calls;
}

bool askedPhone(const QList<QStringList> &calls, const char *serial)
{
    return std::any_of(calls.cbegin(), calls.cend(), [serial](const QStringList &call) {
        return call.size() > 1 && call.at(0) == QLatin1String("-s") && call.at(1) == QLatin1String(serial);
    });
}

// Whether the stand-in server of the phone has connected to Korvan.
bool phoneConnected(const QString &adbFolder, const QString &serial)
{
    QString safe = serial;
    for (QChar &c : safe) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    }
    QFile events(adbFolder + QStringLiteral("/phones/") + safe + QStringLiteral("/events.jsonl"));
    return events.open(QIODevice::ReadOnly) && events.readAll().contains("\"event\":\"connected\"");
}

// Pixels of the device area (right of the drawer, below the toolbar) that
// differ between two screens.
int changedDevicePixels(const QImage &before, const QImage &after)
{
    if (before.size() != after.size() || before.isNull())
        return 0;
    int changed = 0;
    for (int y = 100; y < 800 && y < before.height(); ++y) {
        for (int x = 300; x < 1280 && x < before.width(); ++x)
            changed += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
    }
    return changed;
}

} // namespace

class KorvanDemoTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X server (the test runs under xvfb-run)");
        QVERIFY2(!mcpPortAnswers(),
                 qPrintable(mcpPortTakenText()));
        QVERIFY(m_folder.isValid());
    }

    void scanMirrorAndQuit()
    {
        const QString demoFolder = m_folder.filePath(QStringLiteral("demo"));
        const QString home = m_folder.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));
        KorvanRun run(kRunScript, {QStringLiteral("--demo")}, demoEnvironment(demoFolder, home));
        run.quitAtEnd = true;
        QVERIFY2(run.process.waitForStarted(KorvanTest::scaledMs(5000)), qPrintable(run.process.errorString()));
        QTRY_VERIFY2_WITH_TIMEOUT(mcpPortAnswers(), run.output.constData(), KorvanTest::scaledMs(kStartMs));
        QVERIFY2(run.output.contains("stand-in phones"), run.output.constData());
        QVERIFY2(run.output.contains("Demo data folder: " + QFile::encodeName(demoFolder)), run.output.constData());

        // Korvan's settings went to the demo folder, not to the user's own.
        const QString ownSettings = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                    + QStringLiteral("/Korvan-Veviv");
        QVERIFY(QFileInfo(demoFolder + QStringLiteral("/config/Korvan-Veviv/Application.conf")).isFile());
        QVERIFY2(!QFileInfo::exists(ownSettings), qPrintable(ownSettings));
        const QString adbFolder = fakeAdbFolder(demoFolder);
        QVERIFY2(!adbFolder.isEmpty(), "the fake adb keeps its scenario in the demo folder");

        // The scan lists the three ready phones, then the unauthorised one.
        const QString grabPath = kOutputDir + QStringLiteral("/demo-screen.png");
        QVERIFY2(openScanDialog(grabPath, run.output), run.output.constData());
        QTRY_VERIFY2_WITH_TIMEOUT(run.output.contains("Device connection issues changed: unauthorized= 1"),
                                  run.output.constData(), KorvanTest::scaledMs(10000));
        QList<bool> ready;
        for (const DemoPhones::Phone &phone : DemoPhones::kPhones)
            ready << DemoPhones::isReady(phone);
        const auto rowsAsDemoed = [&grabPath, &ready] { return scanRowsShow(grabScreen(grabPath), ready); };
        // Each try grabs the screen, which a busy machine makes slow: the
        // wait is bounded by time, not by the number of tries.
        QVERIFY(QTest::qWaitFor(rowsAsDemoed, KorvanTest::scaledMs(10000)));
        QVERIFY(QImage(grabPath).save(kOutputDir + QStringLiteral("/demo-scan.png")));

        // The first phone added to the group and mirrored: its server
        // connects and its picture moves. Korvan never addresses the
        // unauthorised phone.
        const char *mirrored = DemoPhones::kPhones[0].serial;
        QVERIFY2(clickUntil({row(0), kAddToGroup}, [&] { return askedPhone(adbCalls(adbFolder), mirrored); }, 5000),
                 run.output.constData());
        QVERIFY2(clickUntil({kStartMirroring}, [&] { return phoneConnected(adbFolder, QLatin1String(mirrored)); },
                            15000),
                 run.output.constData());
        for (const DemoPhones::Phone &phone : DemoPhones::kPhones) {
            if (!DemoPhones::isReady(phone))
                QVERIFY2(!askedPhone(adbCalls(adbFolder), phone.serial), phone.serial);
        }
        QImage before = grabScreen(grabPath);
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QImage after = grabScreen(grabPath);
                const bool moving = changedDevicePixels(before, after) > 3000;
                before = after;
                return moving;
            },
            KorvanTest::scaledMs(20000)));
        QVERIFY(before.save(kOutputDir + QStringLiteral("/demo-mirroring.png")));

        // Korvan quits (as when its window closes): the demo ends with it,
        // and so does every stand-in.
        const QList<DemoProcess> running = processesOfDemo(demoFolder);
        const qsizetype servers = std::count_if(running.cbegin(), running.cend(), [](const DemoProcess &process) {
            return process.commandLine.contains("fake_scrcpy_server");
        });
        QVERIFY2(servers == 1, qPrintable(describe(running)));
        const auto korvan = std::find_if(running.cbegin(), running.cend(), [](const DemoProcess &process) {
            return process.program.endsWith(QStringLiteral("/fake-phone-tree/bin/Korvan"));
        });
        QVERIFY2(korvan != running.cend(), qPrintable(describe(running)));
        QCOMPARE(::kill(korvan->pid, SIGTERM), 0);
        QVERIFY2(run.process.waitForFinished(KorvanTest::scaledMs(30000)), run.output.constData());
        QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.process.exitCode(), 0);
        QVERIFY2(processesOfDemo(demoFolder).isEmpty(), qPrintable(describe(processesOfDemo(demoFolder))));
        QVERIFY(!mcpPortAnswers());
        QVERIFY2(!run.output.contains(".qml:"), run.output.constData());
        // Nothing was written outside the build and demo folders.
        QStringList written;
        for (QDirIterator files(home, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                QDirIterator::Subdirectories);
             files.hasNext();)
            written << files.next();
        QVERIFY2(written.isEmpty(), qPrintable(written.join(QLatin1Char('\n'))));
    }

    // Ctrl+C on the demo command: Korvan quits normally, the demo ends with
    // it. A demo folder of an earlier run starts empty again.
    void interruptedDemoQuitsKorvan()
    {
        const QString demoFolder = m_folder.filePath(QStringLiteral("earlier-demo"));
        QVERIFY(QDir().mkpath(demoFolder));
        for (const char *name : {".korvan-demo-folder", "left-from-last-time.txt"}) {
            QFile file(demoFolder + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        KorvanRun run(kRunScript, {QStringLiteral("--demo")}, demoEnvironment(demoFolder, m_folder.path()));
        run.quitAtEnd = true;
        QVERIFY2(run.process.waitForStarted(KorvanTest::scaledMs(5000)), qPrintable(run.process.errorString()));
        QTRY_VERIFY2_WITH_TIMEOUT(mcpPortAnswers(), run.output.constData(), KorvanTest::scaledMs(kStartMs));
        QVERIFY(!QFileInfo::exists(demoFolder + QStringLiteral("/left-from-last-time.txt")));
        QVERIFY(!processesOfDemo(demoFolder).isEmpty());

        QCOMPARE(::kill(pid_t(run.process.processId()), SIGINT), 0);
        QVERIFY2(run.process.waitForFinished(KorvanTest::scaledMs(30000)), run.output.constData());
        QCOMPARE(run.process.exitCode(), 0);
        QVERIFY2(processesOfDemo(demoFolder).isEmpty(), qPrintable(describe(processesOfDemo(demoFolder))));
        QVERIFY(!mcpPortAnswers());
    }

    // A folder the demo did not make is never emptied: the demo refuses it.
    void refusesAFolderItDidNotMake()
    {
        const QString ownFolder = m_folder.filePath(QStringLiteral("someone's"));
        QVERIFY(QDir().mkpath(ownFolder));
        QFile precious(ownFolder + QStringLiteral("/notes.txt"));
        QVERIFY(precious.open(QIODevice::WriteOnly));
        precious.write("keep me");
        precious.close();

        KorvanRun run(kRunScript, {QStringLiteral("--demo")}, demoEnvironment(ownFolder, m_folder.path()));
        QVERIFY2(run.process.waitForFinished(KorvanTest::scaledMs(10000)), run.output.constData());
        QCOMPARE(run.process.exitCode(), 1);
        QVERIFY2(run.output.contains("is not a demo folder"), run.output.constData());
        QVERIFY(precious.open(QIODevice::ReadOnly));
        QCOMPARE(precious.readAll(), QByteArray("keep me"));
        QCOMPARE(QDir(ownFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("notes.txt")});
    }

private:
    QTemporaryDir m_folder;
};

KORVAN_TEST_MAIN(KorvanDemoTest)
#include "tst_korvandemo.moc"
