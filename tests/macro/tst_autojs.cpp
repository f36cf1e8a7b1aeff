#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "macro/Autojs.h"
#include "macro/AutojsOwner.h"
#include "macro/AutojsWire.h"
#include "support/AutoJsHostStandIn.h"
#include "support/KorvanTestMain.h"
#include "support/LogCapture.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

namespace {

constexpr char kSerial[] = "SER";

int scaled(int ms)
{
    const int factor = qEnvironmentVariableIntValue("KORVAN_TEST_TIME_FACTOR");
    return ms * (factor > 0 ? factor : 1);
}

struct Notice
{
    QString message;
    QString kind;
    int timeoutMs = 0;
    bool operator==(const Notice &) const = default;
};

// The phone as the link sees it: a serial and the notices shown to the user.
class Phone : public AutojsOwner
{
public:
    QString adbConnectionSerial() const override { return QString::fromLatin1(kSerial); }
    void notifyError(const QString &message) override { notices.append({message, QStringLiteral("error"), 5000}); }
    void notifySuccess(const QString &message) override
    {
        notices.append({message, QStringLiteral("success"), 8000});
    }
    QList<Notice> notices;
};

const Notice kStarted{QStringLiteral("AutoJS script started"), QStringLiteral("success"), 8000};
const Notice kNoServer{QStringLiteral("Failed to connect to AutoJS server"), QStringLiteral("error"), 5000};
const Notice kNoFile{QStringLiteral("Failed to open AutoJS script file"), QStringLiteral("error"), 5000};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A phone with an AutoJS host behind the fake adb, a data root and a folder
// of outside scripts.
struct Bench
{
    QTemporaryDir dataRoot;
    QTemporaryDir outside;
    FakeAdb adb;
    AutoJsHostStandIn host;
    Phone phone;
    std::unique_ptr<Autojs> link;

    Bench()
    {
        AppConfig::instance()->setDataRootPath(dataRoot.path());
        adb.setPhone({{"serial", kSerial}, {"autojsPort", host.port()}});
        link = std::make_unique<Autojs>(&phone);
    }

    QString library() const { return dataRoot.path() + QStringLiteral("/AutoJS"); }
    QString script(const QString &name, const QByteArray &text) const
    {
        const QString path = outside.filePath(name);
        return writeFile(path, text) ? path : QString();
    }
    QString port() const { return QString::number(link->localPort()); }
    QStringList forwardCall() const { return {"-s", kSerial, "forward", "tcp:" + port(), "tcp:7347"}; }
    QStringList removeCall() const { return {"-s", kSerial, "forward", "--remove", "tcp:" + port()}; }
    bool runAndWait(const QString &path, qsizetype frames)
    {
        link->run(path);
        return QTest::qWaitFor([&] { return host.frames().size() >= frames; }, scaled(5000));
    }
};

} // namespace

class TestAutojs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { KorvanLogging::setDiagnosticsEnabled(true); }

    void theLengthFieldIsDecimalDigitsFromByteZero()
    {
        // {"a":"..."} with 115 characters of text is 123 characters long.
        const QByteArray frame =
            AutojsWire::encodeCommandFrame(QJsonObject{{"a", QString(115, QLatin1Char('x'))}});
        QCOMPARE(frame.size(), 16 + 123);
        QCOMPARE(frame.left(16), QByteArray("123") + QByteArray(11, '\0') + QByteArray("1") + QByteArray(1, '\0'));
    }

    void aRunForwardsConnectsSendsAndKeepsACopy()
    {
        Bench bench;
        QVERIFY(bench.link->localPort() > 0);
        QSignalSpy running(bench.link.get(), &Autojs::runningStatusChanged);
        const QString path = bench.script("hello.world.js", "print(1)");
        QVERIFY(bench.runAndWait(path, 1));

        QCOMPARE(bench.adb.calls(), QList<QStringList>{bench.forwardCall()});
        const AutoJsHostStandIn::Frame frame = bench.host.frames().constFirst();
        QVERIFY2(bench.host.faults().isEmpty(), qPrintable(bench.host.faults().join('\n')));
        const QByteArray expected = QStringLiteral("{\"data\":{\"command\":\"run\",\"id\":%1,\"name\":\"hello\","
                                                   "\"script\":\"print(1)\"},\"id\":%1,\"type\":\"command\"}")
                                        .arg(bench.port())
                                        .toLatin1();
        QCOMPARE(frame.body, expected);
        QCOMPARE(frame.raw.left(16), QByteArray::number(expected.size()).leftJustified(14, '\0') + "1" + QByteArray(1, '\0'));
        QCOMPARE(bench.phone.notices, QList<Notice>{kStarted});
        QVERIFY(bench.link->isRunning());
        QCOMPARE(running.count(), 1);
        QCOMPARE(readFile(bench.library() + "/hello.world.js"), QByteArray("print(1)"));
    }

    // The length counts the bytes that follow whatever the script holds.
    void aScriptWithChineseCommentsArrivesIntact()
    {
        Bench bench;
        const QString text = QStringLiteral("// 打开应用并等待 — café\nlaunch('设置'); // 😀\n");
        QVERIFY(bench.runAndWait(bench.script("中文.js", text.toUtf8()), 1));
        QVERIFY2(bench.host.faults().isEmpty(), qPrintable(bench.host.faults().join('\n')));
        const AutoJsHostStandIn::Frame frame = bench.host.frames().constFirst();
        QCOMPARE(frame.length, frame.body.size());
        const QJsonObject data = frame.json.value("data").toObject();
        QCOMPARE(data.value("script").toString(), text);
        QCOMPARE(data.value("name").toString(), QStringLiteral("中文"));
    }

    void aTunnelThatCannotBeMadeFailsAndCopiesNothing_data()
    {
        QTest::addColumn<QJsonObject>("phone");
        QTest::newRow("offline") << QJsonObject{{"serial", kSerial}, {"offline", true}};
        QTest::newRow("nothing behind the port") << QJsonObject{{"serial", kSerial}};
    }
    void aTunnelThatCannotBeMadeFailsAndCopiesNothing()
    {
        QFETCH(QJsonObject, phone);
        Bench bench;
        bench.adb.setPhone(phone);
        QSignalSpy running(bench.link.get(), &Autojs::runningStatusChanged);
        bench.link->run(bench.script("tool.js", "run()"));
        QCOMPARE(bench.phone.notices, QList<Notice>{kNoServer});
        QVERIFY(!bench.link->isRunning());
        QCOMPARE(running.count(), 0);
        QVERIFY(!QFile::exists(bench.library() + "/tool.js"));
        QCOMPARE(bench.adb.calls().value(0), bench.forwardCall());
    }

    void twoRunsShareOneConnection()
    {
        Bench bench;
        QSignalSpy running(bench.link.get(), &Autojs::runningStatusChanged);
        const QString path = bench.script("a.js", "a()");
        QVERIFY(bench.runAndWait(path, 1));
        QVERIFY(bench.runAndWait(path, 2));
        QCOMPARE(bench.host.connectionCount(), 1);
        const QList<AutoJsHostStandIn::Frame> frames = bench.host.frames();
        QCOMPARE(frames.at(0).json.value("id"), frames.at(1).json.value("id"));
        QCOMPARE(frames.at(1).json.value("data").toObject().value("id").toInt(), bench.link->localPort());
        QCOMPARE(running.count(), 2);
        QVERIFY(bench.link->isRunning());
        QCOMPARE(bench.phone.notices, (QList<Notice>{kStarted, kStarted}));
    }

    void stopSendsStopAllAndClosesTheTunnel()
    {
        Bench bench;
        QVERIFY(bench.runAndWait(bench.script("a.js", "a()"), 1));
        QSignalSpy running(bench.link.get(), &Autojs::runningStatusChanged);
        bench.link->stop();
        QTRY_COMPARE_WITH_TIMEOUT(bench.host.frames().size(), 2, scaled(5000));
        QCOMPARE(bench.host.frames().at(1).body,
                 QStringLiteral("{\"data\":{\"command\":\"stopAll\",\"id\":%1},\"id\":%1,\"type\":\"command\"}")
                     .arg(bench.port())
                     .toLatin1());
        QVERIFY(!bench.link->isRunning());
        QCOMPARE(running.count(), 1);
        QCOMPARE(bench.adb.calls().constLast(), bench.removeCall());
        QTRY_COMPARE_WITH_TIMEOUT(bench.host.closedCount(), 1, scaled(5000));
        // Nothing answers on the local port any more.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, bench.link->localPort());
                return !probe.waitForConnected(scaled(1000));
            }(),
            scaled(5000));

        // The next run opens the tunnel and the connection again.
        QVERIFY(bench.runAndWait(bench.script("b.js", "b()"), 3));
        QCOMPARE(bench.host.connectionCount(), 2);
        QVERIFY(bench.link->isRunning());
    }

    void stopOnANeverConnectedLinkStillClears()
    {
        Bench bench;
        QSignalSpy running(bench.link.get(), &Autojs::runningStatusChanged);
        bench.link->stop();
        QCOMPARE(running.count(), 1);
        QVERIFY(!bench.link->isRunning());
        QVERIFY(bench.adb.calls().isEmpty());
        QCOMPARE(bench.host.connectionCount(), 0);
    }

    void destroyingTheLinkRemovesItsForward()
    {
        Bench bench;
        QVERIFY(bench.runAndWait(bench.script("a.js", "a()"), 1));
        const QStringList remove = bench.removeCall();
        bench.link.reset();
        QCOMPARE(bench.adb.calls().constLast(), remove);
        // A link that never forwarded removes nothing.
        bench.adb.clearCalls();
        std::make_unique<Autojs>(&bench.phone).reset();
        QVERIFY(bench.adb.calls().isEmpty());
    }

    void aDeletedScriptIsReportedAndChangesNothing()
    {
        Bench bench;
        QVERIFY(bench.runAndWait(bench.script("a.js", "a()"), 1));
        QSignalSpy running(bench.link.get(), &Autojs::runningStatusChanged);
        bench.link->run(bench.outside.filePath("gone.js"));
        QCOMPARE(bench.phone.notices.constLast(), kNoFile);
        QVERIFY(bench.link->isRunning());
        QCOMPARE(running.count(), 0);
        QCOMPARE(bench.host.frames().size(), 1);
    }

    void aLibraryScriptIsUsedWhereItLies()
    {
        Bench bench;
        QVERIFY(QDir().mkpath(bench.library()));
        const QString own = bench.library() + "/own.js";
        QVERIFY(writeFile(own, "own()"));
        QVERIFY(bench.runAndWait(own, 1));
        QCOMPARE(QDir(bench.library()).entryList(QDir::Files | QDir::Hidden), QStringList{"own.js"});
        QCOMPARE(bench.host.frames().constFirst().json["data"]["script"].toString(), QStringLiteral("own()"));
    }

    void incomingFrames_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<qsizetype>>("cuts");
        QTest::addColumn<QStringList>("lines");
        const QByteArray log = AutoJsHostStandIn::jsonReply({{"type", "log"}, {"text", "hi"}});
        const QByteArray command = AutoJsHostStandIn::jsonReply({{"type", "command"}, {"action", "x"}});
        QTest::newRow("split over three writes")
            << log << QList<qsizetype>{3, 12} << QStringList{"Autojs receiveData type: \"log\""};
        QTest::newRow("two frames in one write")
            << log + command << QList<qsizetype>{}
            << QStringList{"Autojs receiveData type: \"log\"", "Autojs receiveData type: \"command\"",
                           "Autojs command data"};
        QTest::newRow("binary body") << AutoJsHostStandIn::reply(2, "\x01\x02") + log << QList<qsizetype>{}
                                     << QStringList{"Autojs bytes data", "Autojs receiveData type: \"log\""};
        QTest::newRow("type 3 is dropped") << AutoJsHostStandIn::reply(3, "{}") + log << QList<qsizetype>{}
                                           << QStringList{"Autojs receiveData type: \"log\""};
        QTest::newRow("not JSON") << AutoJsHostStandIn::reply(1, "[1") << QList<qsizetype>{}
                                  << QStringList{"Autojs receiveData type: \"\""};
    }
    void incomingFrames()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<qsizetype>, cuts);
        QFETCH(QStringList, lines);
        Bench bench;
        QVERIFY(bench.runAndWait(bench.script("a.js", "a()"), 1));
        KorvanTest::LogCapture capture;
        const auto autojsLines = [&capture] {
            QStringList found;
            for (const QString &line : capture.lines()) {
                if (line.startsWith("Autojs ") && !line.startsWith("Autojs json:"))
                    found << line;
            }
            return found;
        };
        bench.host.sendInPieces(bytes, cuts);
        QTRY_COMPARE_WITH_TIMEOUT(autojsLines().size(), lines.size(), scaled(5000));
        QCOMPARE(autojsLines(), lines);
        QCOMPARE(bench.host.closedCount(), 0);
    }

    void aHugeLengthClosesTheConnection()
    {
        Bench bench;
        QVERIFY(bench.runAndWait(bench.script("a.js", "a()"), 1));
        KorvanTest::LogCapture capture;
        QByteArray header(8, '\0');
        header[0] = char(0x80); // 2^31
        header[7] = 1;
        bench.host.send(header + "{}");
        QTRY_COMPARE_WITH_TIMEOUT(bench.host.closedCount(), 1, scaled(5000));
        QVERIFY(capture.lines().join('\n').contains("too large"));
    }
};

KORVAN_TEST_MAIN(TestAutojs)
#include "tst_autojs.moc"
