#include "automation/KorvanZizoUiHierarchy.h"
#include "device/adb/AdbCommandRunner.h"
#include "support/KorvanTestMain.h"
#include "support/SlowMachine.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QFile>
#include <QtCore/QThread>

#include <memory>

using namespace KorvanZizo;

namespace {

using Calls = QList<QStringList>;

constexpr char kDumpPath[] = "/sdcard/window_dump.xml";
const QString kPulled = QStringLiteral("/sdcard/window_dump.xml: 1 file pulled, 0 skipped.");
const QString kPullMissing = QStringLiteral(
    "[error] adb command failed (exit code 1): adb: error: failed to stat remote object '/sdcard/window_dump.xml': "
    "No such file or directory");
const QString kCatMissing = QStringLiteral(
    "[error] adb command failed (exit code 1): cat: /sdcard/window_dump.xml: No such file or directory");

QString hierarchyXml(const QString &nodes, const QString &rotation = QStringLiteral("0"))
{
    return QStringLiteral("<?xml version='1.0' encoding='UTF-8' standalone='yes' ?><hierarchy rotation=\"%1\">%2</hierarchy>")
        .arg(rotation, nodes);
}

QString nodeXml(const QString &bounds, const QString &attributes = {})
{
    return QStringLiteral("<node index=\"0\" class=\"android.widget.TextView\" package=\"com.example\" %1 bounds=\"%2\" />")
        .arg(attributes, bounds);
}

// A phone behind a scripted executor: answers by command and logs each call.
// Pull and cat replies are given per attempt; the last one repeats.
struct ScriptedAdb
{
    QString wmSize = QStringLiteral("Physical size: 1000x1000");
    QString dump = QStringLiteral("UI hierchary dumped to: /sdcard/window_dump.xml");
    QStringList pulls{kPulled};
    QString pulledXml = hierarchyXml(nodeXml(QStringLiteral("[0,0][1000,1000]")));
    QStringList cats{QString()};
    Calls calls;
    QList<int> pauses;

    KorvanZizoAdbExecutor executor()
    {
        return [this](const QStringList &arguments) { return answer(arguments); };
    }
    KorvanZizoUiRetrySleep sleep()
    {
        return [this](int ms) { pauses << ms; };
    }
    KorvanZizoUiParseResult parse(const QString &serial = QStringLiteral("S1"), const QSize &frame = QSize(720, 1280))
    {
        return parseDeviceUi(serial, frame, executor(), sleep());
    }

    // The log with the pull's local file replaced by "LOCAL", once checked.
    Calls loggedCalls() const
    {
        Calls result = calls;
        for (QStringList &call : result) {
            if (call.value(2) == QLatin1String("pull") && call.value(4).endsWith(QLatin1String("/window_dump.xml")))
                call[4] = QStringLiteral("LOCAL");
        }
        return result;
    }

private:
    QString answer(const QStringList &arguments)
    {
        calls << arguments;
        const QString command = arguments.value(2) == QLatin1String("shell") ? arguments.value(3) : arguments.value(2);
        if (command == QLatin1String("wm"))
            return wmSize;
        if (command == QLatin1String("uiautomator"))
            return dump;
        if (command == QLatin1String("pull")) {
            const QString reply = pulls.value(std::min<qsizetype>(m_pulls++, pulls.size() - 1));
            QFile local(arguments.value(4));
            if (!reply.startsWith(QLatin1String("[error]")) && local.open(QIODevice::WriteOnly))
                local.write(pulledXml.toUtf8());
            return reply;
        }
        if (command == QLatin1String("cat"))
            return cats.value(std::min<qsizetype>(m_cats++, cats.size() - 1));
        return {};
    }
    qsizetype m_pulls = 0;
    qsizetype m_cats = 0;
};

QStringList wmCall(const QString &serial = QStringLiteral("S1"))
{
    return {"-s", serial, "shell", "wm", "size"};
}
QStringList dumpCall(const QString &serial = QStringLiteral("S1"))
{
    return {"-s", serial, "shell", "uiautomator", "dump", kDumpPath};
}
QStringList pullCall(const QString &remote = QLatin1String(kDumpPath))
{
    return {"-s", "S1", "pull", remote, "LOCAL"};
}
QStringList catCall(const QString &remote = QLatin1String(kDumpPath))
{
    return {"-s", "S1", "shell", "cat", remote};
}
QStringList rmCall(const QString &remote = QLatin1String(kDumpPath), const QString &serial = QStringLiteral("S1"))
{
    return {"-s", serial, "shell", "rm", "-f", remote};
}

KorvanZizoUiParseResult parseOnSquare(const QString &nodes, const QString &rotation = QStringLiteral("0"))
{
    return parseUiHierarchyXml(hierarchyXml(nodes, rotation), QSize(720, 1280), QSize(1000, 1000));
}

struct Box
{
    double x, y, width, height, centerX, centerY;
};

void compareBox(const KorvanZizoUiNode &node, const Box &box)
{
    QCOMPARE(node.x, box.x);
    QCOMPARE(node.y, box.y);
    QCOMPARE(node.width, box.width);
    QCOMPARE(node.height, box.height);
    QCOMPARE(node.centerX, box.centerX);
    QCOMPARE(node.centerY, box.centerY);
}

QStringList ids(const QList<KorvanZizoUiNode> &nodes)
{
    QStringList result;
    for (const KorvanZizoUiNode &node : nodes)
        result << node.id;
    return result;
}

using Conditions = QList<KorvanZizoUiSelectorCondition>;

} // namespace

Q_DECLARE_METATYPE(Conditions)

class TestZizoUiHierarchy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void displaySizeFromWmSize_data()
    {
        QTest::addColumn<QString>("wmSize");
        QTest::addColumn<QSize>("coordinateSize");
        QTest::addColumn<QString>("error");
        QTest::newRow("override wins") << "Physical size: 1080x2400\nOverride size: 720x1600" << QSize(720, 1600) << "";
        QTest::newRow("physical only") << "Physical size: 1080x2400" << QSize(1080, 2400) << "";
        QTest::newRow("zero override") << "Physical size: 1080x2400\nOverride size: 0x1600" << QSize(1080, 2400) << "";
        QTest::newRow("any case, spaces") << "physical SIZE:1080x2400" << QSize(1080, 2400) << "";
        QTest::newRow("beyond 32 bits") << "Physical size: 99999999999x2400" << QSize()
                                        << "ui.parse display size query failed: Physical size: 99999999999x2400";
        QTest::newRow("runner failure")
            << "[error] adb command failed (exit code 1): error: device 'S1' not found" << QSize()
            << "ui.parse display size query failed: [error] adb command failed (exit code 1): error: device 'S1' not found";
        QTest::newRow("size beside a failure") << "Physical size: 1080x2400\nException in thread main" << QSize()
                                               << "ui.parse display size query failed: Physical size: 1080x2400\nException in thread main";
        QTest::newRow("no size") << "  cmd: Can't find service: window  " << QSize()
                                 << "ui.parse display size query failed: cmd: Can't find service: window";
    }
    void displaySizeFromWmSize()
    {
        QFETCH(QString, wmSize);
        QFETCH(QSize, coordinateSize);
        QFETCH(QString, error);
        ScriptedAdb adb;
        adb.wmSize = wmSize;
        const KorvanZizoUiParseResult result = adb.parse();
        QCOMPARE(result.errorMessage, error);
        QCOMPARE(result.frameSize, QSize(720, 1280));
        if (error.isEmpty()) {
            QCOMPARE(result.coordinateSize, coordinateSize);
            QCOMPARE(adb.loggedCalls(), (Calls{wmCall(), dumpCall(), pullCall(), rmCall()}));
        } else {
            QCOMPARE(result.coordinateSize, QSize(-1, -1));
            QVERIFY(result.items.isEmpty());
            QCOMPARE(adb.loggedCalls(), Calls{wmCall()});
        }
    }

    void rotationSwapsTheScreen_data()
    {
        QTest::addColumn<QString>("rotation");
        QTest::addColumn<QSize>("coordinateSize");
        QTest::newRow("0") << "0" << QSize(1080, 2400);
        QTest::newRow("1") << "1" << QSize(2400, 1080);
        QTest::newRow("2") << "2" << QSize(1080, 2400);
        QTest::newRow("3") << "3" << QSize(2400, 1080);
        QTest::newRow("out of range") << "7" << QSize(1080, 2400);
        QTest::newRow("negative") << "-1" << QSize(1080, 2400);
        QTest::newRow("not a number") << "portrait" << QSize(1080, 2400);
    }
    void rotationSwapsTheScreen()
    {
        QFETCH(QString, rotation);
        QFETCH(QSize, coordinateSize);
        const KorvanZizoUiParseResult result = parseUiHierarchyXml(
            hierarchyXml(nodeXml("[0,0][1200,540]"), rotation), QSize(1280, 576), QSize(1080, 2400));
        QCOMPARE(result.errorMessage, "");
        QCOMPARE(result.coordinateSize, coordinateSize);
        QCOMPARE(result.frameSize, QSize(1280, 576));
        QCOMPARE(result.items.size(), 1);
        QCOMPARE(result.items.at(0).width, std::min(1.0, 1200.0 / coordinateSize.width()));
    }

    void boundsBecomeScreenFractions()
    {
        const KorvanZizoUiParseResult result = parseOnSquare(
            nodeXml("[0,0][0,100]") + QStringLiteral("<node text=\"no bounds\" />")
            + QStringLiteral("<node bounds=\"[0,0][1000,1000]\">") + nodeXml(" [100,200][300,400] ")
            + nodeXml("[900,900][1100,1100]") + nodeXml("[1200,0][1300,100]") + nodeXml("[-50,-50][50,50]")
            + QStringLiteral("</node>"));
        QCOMPARE(result.errorMessage, "");
        QCOMPARE(result.coordinateSize, QSize(1000, 1000));
        // The container is an element too; the element wholly off the screen
        // is dropped and leaves a gap in the ids.
        QCOMPARE(ids(result.items), (QStringList{"ui_1", "ui_2", "ui_3", "ui_5"}));
        compareBox(result.items.at(0), {0.0, 0.0, 1.0, 1.0, 0.5, 0.5});
        compareBox(result.items.at(1), {0.1, 0.2, 0.2, 0.2, 0.2, 0.3});
        compareBox(result.items.at(2), {0.9, 0.9, 0.1, 0.1, 0.95, 0.95});
        compareBox(result.items.at(3), {0.0, 0.0, 0.05, 0.05, 0.025, 0.025});
        for (const KorvanZizoUiNode &node : result.items)
            QCOMPARE(node.score, 0.0);
    }

    void nothingOnTheScreenIsSuccess()
    {
        const KorvanZizoUiParseResult result = parseOnSquare(nodeXml("[1000,0][1100,100]") + nodeXml("[0,-100][100,0]"));
        QCOMPARE(result.errorMessage, "");
        QCOMPARE(result.coordinateSize, QSize(1000, 1000));
        QVERIFY(result.items.isEmpty());
    }

    void attributes_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<bool>("clickable");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("focused");
        QTest::newRow("none given") << "" << false << true << false << false;
        QTest::newRow("enabled FALSE") << "enabled=\"FALSE\"" << false << false << false << false;
        QTest::newRow("enabled other word") << "enabled=\"no\"" << false << true << false << false;
        QTest::newRow("clickable True") << "clickable=\"True\"" << true << true << false << false;
        QTest::newRow("clickable yes") << "clickable=\"yes\"" << false << true << false << false;
        QTest::newRow("selected and focused") << "selected=\"TRUE\" focused=\"true\"" << false << true << true << true;
    }
    void attributes()
    {
        QFETCH(QString, attributes);
        QFETCH(bool, clickable);
        QFETCH(bool, enabled);
        QFETCH(bool, selected);
        QFETCH(bool, focused);
        const KorvanZizoUiParseResult result = parseOnSquare(nodeXml("[0,0][10,10]", attributes));
        QCOMPARE(result.items.size(), 1);
        const KorvanZizoUiNode &node = result.items.at(0);
        QCOMPARE(node.clickable, clickable);
        QCOMPARE(node.enabled, enabled);
        QCOMPARE(node.selected, selected);
        QCOMPARE(node.focused, focused);
    }

    void stringsAreKeptOrRepaired()
    {
        const KorvanZizoUiParseResult result = parseUiHierarchyXml(
            hierarchyXml(QStringLiteral("<node text=\"Caf\\xC3\\xA9 \" content-desc=\"xE4xB8xAD\" resource-id=\" id/xC3xA9 \" "
                                        "class=\"android.view.View\" package=\"com.example\" bounds=\"[0,0][10,10]\" />")),
            QSize(100, 100), QSize(100, 100));
        QCOMPARE(result.items.size(), 1);
        const KorvanZizoUiNode &node = result.items.at(0);
        QCOMPARE(node.text, QStringLiteral("Café "));
        QCOMPARE(node.contentDescription, QString(QChar(0x4E2D)));
        QCOMPARE(node.resourceId, " id/xC3xA9 ");
        QCOMPARE(node.className, "android.view.View");
        QCOMPARE(node.packageName, "com.example");
    }

    void escapedUtf8_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("without backslashes") << "xC3xA9" << QStringLiteral("\u00E9");
        QTest::newRow("with backslashes") << "\\xE4\\xB8\\xAD" << QStringLiteral("\u4E2D");
        QTest::newRow("mixed forms, in words") << "a\\xE4xB8\\xADb" << QStringLiteral("a\u4E2Db");
        QTest::newRow("run with plain byte") << "xC3xA9x41" << QStringLiteral("\u00E9A");
        QTest::newRow("invalid UTF-8") << "\\xFF\\xFE" << "\\xFF\\xFE";
        QTest::newRow("one low byte") << "0x41" << "0x41";
        QTest::newRow("two low bytes") << "x41x42" << "x41x42";
        QTest::newRow("one high byte") << "xC3" << "xC3";
        QTest::newRow("plain word") << "box" << "box";
        QTest::newRow("escape cut off") << "xC3xA" << "xC3xA";
        QTest::newRow("backslash alone") << "\\x" << "\\x";
        QTest::newRow("empty") << "" << "";
    }
    void escapedUtf8()
    {
        QFETCH(QString, text);
        QFETCH(QString, decoded);
        QCOMPARE(decodeEscapedUtf8Text(text), decoded);
    }

    void xmlFailures_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QSize>("display");
        QTest::addColumn<QString>("errorStart");
        const QString good = hierarchyXml(nodeXml("[0,0][10,10]"));
        QTest::newRow("frame") << good << QSize(0, 10) << QSize(10, 10) << "ui.parse frame size is invalid";
        QTest::newRow("display") << good << QSize(10, 10) << QSize(10, -1) << "ui.parse display size is invalid";
        QTest::newRow("blank") << " \n " << QSize(10, 10) << QSize(10, 10) << "ui.parse hierarchy xml is empty";
        QTest::newRow("truncated") << good.chopped(int(qstrlen("</hierarchy>"))) << QSize(10, 10) << QSize(10, 10)
                                   << "ui.parse hierarchy xml is invalid: ";
        QTest::newRow("not xml") << "hello" << QSize(10, 10) << QSize(10, 10) << "ui.parse hierarchy xml is invalid: ";
    }
    void xmlFailures()
    {
        QFETCH(QString, xml);
        QFETCH(QSize, frame);
        QFETCH(QSize, display);
        QFETCH(QString, errorStart);
        const KorvanZizoUiParseResult result = parseUiHierarchyXml(xml, frame, display);
        QVERIFY2(result.errorMessage.startsWith(errorStart), qPrintable(result.errorMessage));
        QVERIFY(result.errorMessage.size() > errorStart.size() || !errorStart.endsWith(' '));
        QVERIFY(result.items.isEmpty());
        QCOMPARE(result.frameSize, frame);
        QCOMPARE(result.coordinateSize, QSize(-1, -1));
    }

    void earlyFailuresRunNoCommand_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<bool>("withExecutor");
        QTest::addColumn<QString>("error");
        QTest::newRow("blank serial") << " \t" << QSize(720, 1280) << true << "ui.parse device serial is empty";
        QTest::newRow("no frame yet") << "S1" << QSize(-1, -1) << true << "ui.parse frame size is invalid";
        QTest::newRow("zero height") << "S1" << QSize(720, 0) << true << "ui.parse frame size is invalid";
        QTest::newRow("no executor") << "S1" << QSize(720, 1280) << false << "ui.parse ADB executor is not configured";
    }
    void earlyFailuresRunNoCommand()
    {
        QFETCH(QString, serial);
        QFETCH(QSize, frame);
        QFETCH(bool, withExecutor);
        QFETCH(QString, error);
        ScriptedAdb adb;
        const KorvanZizoUiParseResult result =
            parseDeviceUi(serial, frame, withExecutor ? adb.executor() : KorvanZizoAdbExecutor(), adb.sleep());
        QCOMPARE(result.errorMessage, error);
        QCOMPARE(result.frameSize, frame);
        QCOMPARE(result.coordinateSize, QSize(-1, -1));
        QVERIFY(adb.calls.isEmpty());
    }

    void dumpFailureEndsBeforeTheDownload()
    {
        ScriptedAdb adb;
        adb.dump = QStringLiteral("ERROR: null root node returned by UiTestAutomationBridge.\n");
        const KorvanZizoUiParseResult result = adb.parse();
        QCOMPARE(result.errorMessage,
                 "ui.parse uiautomator dump failed: ERROR: null root node returned by UiTestAutomationBridge.");
        QCOMPARE(adb.loggedCalls(), (Calls{wmCall(), dumpCall()}));
    }

    void passesTheSerialAsGiven()
    {
        ScriptedAdb adb;
        QCOMPARE(adb.parse(QStringLiteral(" S1 ")).errorMessage, "");
        QCOMPARE(adb.calls.first(), wmCall(QStringLiteral(" S1 ")));
        QCOMPARE(adb.calls.last(), rmCall(QLatin1String(kDumpPath), QStringLiteral(" S1 ")));
    }

    void dumpPathFromTheOutput_data()
    {
        QTest::addColumn<QString>("dump");
        QTest::addColumn<QString>("remote");
        QTest::newRow("named by the tool") << "UI hierchary dumped to: /sdcard/Errors/ui.xml\n" << "/sdcard/Errors/ui.xml";
        QTest::newRow("not named") << "done" << kDumpPath;
        QTest::newRow("shell characters") << "UI hierchary dumped to: /sdcard/x;reboot" << kDumpPath;
        QTest::newRow("relative") << "dumped to: window_dump.xml" << kDumpPath;
        QTest::newRow("quoted") << "dumped to: '/sdcard/a b'" << kDumpPath;
    }
    void dumpPathFromTheOutput()
    {
        QFETCH(QString, dump);
        QFETCH(QString, remote);
        QCOMPARE(uiDumpPathFromOutput(dump, kDumpPath), remote);
        ScriptedAdb adb;
        adb.dump = dump;
        // The pull echoes the path; a folder named like a failure is no failure.
        adb.pulls = QStringList{remote + QStringLiteral(": 1 file pulled, 0 skipped.")};
        const KorvanZizoUiParseResult result = adb.parse();
        QCOMPARE(result.errorMessage, "");
        QCOMPARE(result.items.size(), 1);
        QCOMPARE(adb.loggedCalls(), (Calls{wmCall(), dumpCall(), pullCall(remote), rmCall(remote)}));
    }

    void download_data()
    {
        QTest::addColumn<QStringList>("pulls");
        QTest::addColumn<QStringList>("cats");
        QTest::addColumn<QString>("pulledXml");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QString>("error");
        const QString screen = hierarchyXml(nodeXml("[0,0][10,10]"));
        const QString otherError = QStringLiteral("[error] adb command failed (exit code 1): adb: error: remote read failed: Permission denied");
        QTest::newRow("pulled at once") << QStringList{kPulled} << QStringList{""} << screen << 1 << "";
        QTest::newRow("missing, then pulled") << QStringList{kPullMissing, kPullMissing, kPulled} << QStringList{kCatMissing}
                                              << screen << 3 << "";
        QTest::newRow("unknown error is retried")
            << QStringList{"[error] adb command failed (exit code 1): unknown error", kPulled} << QStringList{""} << screen << 2
            << "";
        QTest::newRow("pull fails, cat reads") << QStringList{otherError} << QStringList{screen} << "" << 1 << "";
        QTest::newRow("never there") << QStringList{kPullMissing} << QStringList{kCatMissing} << screen << 15
                                     << "ui.parse uiautomator XML download failed: " + kPullMissing + "; shell cat failed: " + kCatMissing;
        QTest::newRow("other error, cat empty") << QStringList{otherError} << QStringList{""} << screen << 1
                                                << "ui.parse uiautomator XML download failed: " + otherError;
        QTest::newRow("pulled an empty file") << QStringList{kPulled} << QStringList{"  "} << "" << 1
                                              << "ui.parse uiautomator XML download failed: " + kPulled;
        QTest::newRow("cat shows a failure") << QStringList{otherError} << QStringList{"Error: device busy"} << "" << 1
                                             << "ui.parse uiautomator XML download failed: " + otherError
                                                    + "; shell cat failed: Error: device busy";
        QTest::newRow("pulled text is no hierarchy") << QStringList{kPulled} << QStringList{""} << "Failure [INTERNAL]" << 1
                                                     << "ui.parse uiautomator XML read failed: Failure [INTERNAL]";
        QTest::newRow("pulled blank text") << QStringList{kPulled} << QStringList{""} << "\n \n" << 1
                                           << "ui.parse uiautomator XML read failed: ";
    }
    void download()
    {
        QFETCH(QStringList, pulls);
        QFETCH(QStringList, cats);
        QFETCH(QString, pulledXml);
        QFETCH(int, attempts);
        QFETCH(QString, error);
        ScriptedAdb adb;
        adb.pulls = pulls;
        adb.cats = cats;
        adb.pulledXml = pulledXml;
        const KorvanZizoUiParseResult result = adb.parse();
        QCOMPARE(result.errorMessage, error);
        QCOMPARE(result.items.isEmpty(), !error.isEmpty());
        QCOMPARE(result.coordinateSize, error.isEmpty() ? QSize(1000, 1000) : QSize(-1, -1));

        Calls expected{wmCall(), dumpCall()};
        for (int attempt = 0; attempt < attempts; ++attempt) {
            expected << pullCall();
            const bool pulled = !pulls.value(attempt, pulls.last()).startsWith("[error]") && !pulledXml.isEmpty();
            if (!pulled)
                expected << catCall();
        }
        expected << rmCall();
        QCOMPARE(adb.loggedCalls(), expected);
        QCOMPARE(adb.pauses, QList<int>(attempts - 1, kUiDumpRetryPauseMs));
    }

    // What a flow looks for on a screen must not fail the read of that screen.
    void screenWordsDoNotFailTheRead()
    {
        const QString nodes = nodeXml("[0,0][500,100]", "text=\"Error\"") + nodeXml("[0,100][500,200]", "content-desc=\"No such file or directory\"");
        ScriptedAdb pulled;
        pulled.pulledXml = hierarchyXml(nodes);
        KorvanZizoUiParseResult result = pulled.parse();
        QCOMPARE(result.errorMessage, "");
        QCOMPARE(result.items.size(), 2);
        QCOMPARE(result.items.at(0).text, "Error");

        ScriptedAdb catted;
        catted.pulls = QStringList{QStringLiteral("[error] adb command failed (exit code 1): adb: error: remote read failed")};
        catted.cats = QStringList{hierarchyXml(nodeXml("[0,0][500,100]", "text=\"Exception\""))};
        result = catted.parse();
        QCOMPARE(result.errorMessage, "");
        QCOMPARE(result.items.size(), 1);
        QCOMPARE(result.items.at(0).text, "Exception");
    }

    void failureMarkers_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("failed");
        QTest::newRow("runner") << "[ERROR] adb command timed out after 30 seconds" << true;
        QTest::newRow("error word") << "java.lang.error" << true;
        QTest::newRow("exception") << "SecurityException" << true;
        QTest::newRow("failure") << "FAILURE" << true;
        QTest::newRow("missing file") << "cat: x: no such file or directory" << true;
        QTest::newRow("plain") << "Physical size: 1080x2400" << false;
        QTest::newRow("empty") << "" << false;
    }
    void failureMarkers()
    {
        QFETCH(QString, output);
        QFETCH(bool, failed);
        QCOMPARE(isAdbFailureOutput(output), failed);
    }

    void find_data()
    {
        QTest::addColumn<Conditions>("conditions");
        QTest::addColumn<QStringList>("matched");
        QTest::addColumn<QString>("error");
        QTest::newRow("no conditions") << Conditions{} << QStringList{} << "ui.find selector is empty";
        QTest::newRow("packageName") << Conditions{{"packageName", "contains", "com"}} << QStringList{}
                                     << "ui.find selector field is invalid";
        QTest::newRow("field case") << Conditions{{"Text", "contains", "ok"}} << QStringList{} << "ui.find selector field is invalid";
        QTest::newRow("matches") << Conditions{{"text", "matches", "ok"}} << QStringList{} << "ui.find selector op is invalid";
        QTest::newRow("equals blank") << Conditions{{"id", "equals", "  "}} << QStringList{} << "ui.find selector is empty";
        QTest::newRow("contains by default") << Conditions{{" text ", "", "OK"}} << QStringList{"ui_1", "ui_3"} << "";
        QTest::newRow("equals ignores case") << Conditions{{"text", "equals", " OK "}} << QStringList{"ui_1"} << "";
        QTest::newRow("exists") << Conditions{{"contentDescription", "exists", "ignored"}} << QStringList{"ui_2"} << "";
        QTest::newRow("notExists") << Conditions{{"contentDescription", " notExists ", ""}}
                                   << QStringList{"ui_1", "ui_3", "ui_4"} << "";
        QTest::newRow("every condition") << Conditions{{"className", "contains", "button"}, {"resourceId", "equals", "com.example:id/ok"}}
                                         << QStringList{"ui_3"} << "";
        QTest::newRow("bad after good") << Conditions{{"text", "contains", "ok"}, {"text", "like", "x"}} << QStringList{}
                                        << "ui.find selector op is invalid";
        QTest::newRow("id equals") << Conditions{{"id", "equals", "UI_4"}} << QStringList{"ui_4"} << "";
        QTest::newRow("no match") << Conditions{{"text", "contains", "cancel"}} << QStringList{} << "";
    }
    void find()
    {
        QFETCH(Conditions, conditions);
        QFETCH(QStringList, matched);
        QFETCH(QString, error);
        const KorvanZizoUiParseResult parsed = parseOnSquare(
            nodeXml("[0,0][10,10]", "text=\" ok \"") + nodeXml("[0,10][10,20]", "content-desc=\"Back\"")
            + QStringLiteral("<node text=\"OK button\" content-desc=\" \" class=\"android.widget.Button\" "
                             "resource-id=\"com.example:id/ok\" bounds=\"[0,20][10,30]\" />")
            + nodeXml("[0,30][10,40]", "text=\"\""));
        QCOMPARE(parsed.items.size(), 4);
        const KorvanZizoUiFindResult result = findUiNodes(parsed, conditions);
        QCOMPARE(result.errorMessage, error);
        QCOMPARE(ids(result.items), matched);
        QCOMPARE(result.found, !matched.isEmpty());
        for (const KorvanZizoUiNode &node : result.items)
            QCOMPARE(node.score, 1.0);
    }

    void jsonForm()
    {
        const KorvanZizoUiParseResult parsed = parseOnSquare(
            nodeXml("[100,200][300,400]", "text=\"OK\" content-desc=\"d\" resource-id=\"r\" clickable=\"true\""));
        QCOMPARE(parsed.items.size(), 1);
        const QJsonArray array = uiNodesToJson(parsed.items);
        QCOMPARE(array.size(), 1);
        const QJsonObject expected{
            {"id", "ui_1"}, {"text", "OK"}, {"contentDescription", "d"}, {"resourceId", "r"},
            {"className", "android.widget.TextView"}, {"packageName", "com.example"}, {"clickable", true},
            {"enabled", true}, {"selected", false}, {"focused", false}, {"score", 0.0},
            {"center", QJsonObject{{"x", 0.2}, {"y", 0.3}}},
            {"rect", QJsonObject{{"x", 0.1}, {"y", 0.2}, {"width", 0.2}, {"height", 0.2}}},
        };
        const QJsonObject actual = array.at(0).toObject();
        QCOMPARE(actual.keys(), expected.keys());
        for (const char *name : {"center", "rect"}) {
            const QString key = QString::fromLatin1(name);
            const QJsonObject inner = actual.value(key).toObject();
            QCOMPARE(inner.keys(), expected.value(key).toObject().keys());
            for (const QString &member : inner.keys())
                QCOMPARE(inner.value(member).toDouble(), expected.value(key).toObject().value(member).toDouble());
        }
        for (const QString &key : expected.keys()) {
            if (key != "center" && key != "rect")
                QCOMPARE(actual.value(key), expected.value(key));
        }
        QVERIFY(uiNodesToJson({}).isEmpty());
    }

    // ---- Through the fake adb and the real command runner

    void readsThePhoneThroughAdb()
    {
        FakeAdb adb;
        const QString xml = hierarchyXml(nodeXml("[0,0][540,1200]", "text=\"Settings\"") + nodeXml("[540,1200][1080,2400]"));
        adb.setPhone(QJsonObject{{"serial", "P1"}, {"wmSize", "Physical size: 1080x2400\nOverride size: 1080x2400"},
                                 {"uiHierarchy", xml}});
        QList<int> pauses;
        const KorvanZizoUiParseResult result =
            parseDeviceUi("P1", QSize(720, 1600), adbExecutor(), [&pauses](int ms) { pauses << ms; });
        QCOMPARE(result.errorMessage, "");
        QCOMPARE(result.coordinateSize, QSize(1080, 2400));
        QCOMPARE(ids(result.items), (QStringList{"ui_1", "ui_2"}));
        QCOMPARE(result.items.at(0).text, "Settings");
        compareBox(result.items.at(1), {0.5, 0.5, 0.5, 0.5, 0.75, 0.75});
        QVERIFY(pauses.isEmpty());
        QVERIFY(!QFile::exists(storagePath(adb, "P1", "window_dump.xml")));
        const Calls calls = adb.calls();
        QCOMPARE(calls.size(), 4);
        QCOMPARE(calls.last(), rmCall(QLatin1String(kDumpPath), QStringLiteral("P1")));
    }

    void scenarioRulesGoFirst()
    {
        FakeAdb adb;
        adb.setPhone(QJsonObject{{"serial", "P1"}, {"uiHierarchy", hierarchyXml(nodeXml("[0,0][10,10]"))}});
        adb.on({"-s", "P1", "shell", "uiautomator", "dump"}, "", 1, "ERROR: could not get idle state.");
        const KorvanZizoUiParseResult result = parseDeviceUi("P1", QSize(720, 1600), adbExecutor());
        QCOMPARE(result.errorMessage,
                 "ui.parse uiautomator dump failed: [error] adb command failed (exit code 1): ERROR: could not get idle state.");
        QCOMPARE(adb.calls().size(), 2);
    }

    void aDumpThatNeverArrives()
    {
        FakeAdb adb;
        adb.setPhone(QJsonObject{{"serial", "P1"}});
        adb.on({"-s", "P1", "shell", "uiautomator", "dump"}, "UI hierchary dumped to: /sdcard/window_dump.xml");
        QList<int> pauses;
        const KorvanZizoUiParseResult result =
            parseDeviceUi("P1", QSize(720, 1600), adbExecutor(), [&pauses](int ms) { pauses << ms; });
        QCOMPARE(result.errorMessage,
                 "ui.parse uiautomator XML download failed: [error] adb command failed (exit code 1): adb: error: failed to "
                 "stat remote object '/sdcard/window_dump.xml': No such file or directory; shell cat failed: [error] adb "
                 "command failed (exit code 1): cat: /sdcard/window_dump.xml: No such file or directory");
        QCOMPARE(pauses.size(), kUiDumpDownloadAttempts - 1);
        QCOMPARE(adb.calls().size(), 2 + 2 * kUiDumpDownloadAttempts + 1);
    }

    // Both reads use the phone's one dump file. The second starts while the
    // first is pulling, so without a lock per phone the first one's "rm -f"
    // deletes the second one's dump before its pull copies it.
    void twoThreadsReadOnePhone()
    {
        FakeAdb adb;
        adb.setPhone(QJsonObject{{"serial", "P1"},
                                 {"uiHierarchy", hierarchyXml(nodeXml("[0,0][10,10]"))},
                                 {"delays", QJsonObject{{"uiautomator", 50}, {"pull", 300}}}});
        KorvanZizoUiParseResult results[2];
        QList<int> pauses[2];
        std::unique_ptr<QThread> threads[2];
        const auto startRead = [&](int i) {
            threads[i].reset(QThread::create([&results, &pauses, i] {
                results[i] = parseDeviceUi(QStringLiteral("P1"), QSize(720, 1600), adbExecutor(),
                                           [&pauses, i](int ms) { pauses[i] << ms; });
            }));
            threads[i]->start();
        };
        const auto pulls = [&adb] {
            const Calls calls = adb.calls();
            return std::count_if(calls.cbegin(), calls.cend(), [](const QStringList &call) { return call.value(2) == "pull"; });
        };
        startRead(0);
        QTRY_VERIFY_WITH_TIMEOUT(pulls() == 1, KorvanTest::scaledMs(10000));
        startRead(1);
        for (auto &thread : threads)
            QVERIFY(thread->wait(KorvanTest::scaledMs(20000)));
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(results[i].errorMessage, "");
            QCOMPARE(results[i].items.size(), 1);
            QVERIFY(pauses[i].isEmpty());
        }
        QCOMPARE(adb.calls().size(), 8);
    }

private:
    static KorvanZizoAdbExecutor adbExecutor()
    {
        return [](const QStringList &arguments) { return runAdbCommand(arguments); };
    }
    static QString storagePath(const FakeAdb &adb, const QString &serial, const QString &file)
    {
        return adb.folder() + QStringLiteral("/phones/%1/storage/%2").arg(serial, file);
    }
};

KORVAN_TEST_MAIN(TestZizoUiHierarchy)
#include "tst_zizouihierarchy.moc"
