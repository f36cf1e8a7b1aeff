// A device card with a real phone session behind the fake adb and the
// phone-side server stand-in: the control column's buttons put their bytes
// on the control connection, and the ADB-root warning comes up, offers to
// turn root off, and reports a phone that refuses.
#include "support/PhoneSession.h"
#include "qml/KorvanQmlRegistration.h"
#include "support/KorvanGuiTestMain.h"
#include "support/SlowMachine.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <memory>

Q_IMPORT_QML_PLUGIN(KorvanPlugin)

namespace {

using namespace DeviceTest;

const QStringList kIdArgs{"-s", kSerial, "shell", "id", "-u"};
const QStringList kShellPackageArgs{"-s", kSerial, "shell", "pm", "list", "packages", "-U", "com.android.shell"};

// A card for the session's phone in a shown window.
struct CardWindow
{
    QQuickWindow window;
    QQmlEngine engine;
    std::unique_ptr<QObject> object;
    QQuickItem *card = nullptr;

    bool create(Device &device)
    {
        window.resize(420, 820);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Korvan\nDeviceView { width: 400; height: 800 }",
                          QUrl(QStringLiteral("qrc:/cardcontrols.qml")));
        object.reset(component.beginCreate(engine.rootContext()));
        if (!object) {
            qWarning().noquote() << component.errorString();
            return false;
        }
        card = qobject_cast<QQuickItem *>(object.get());
        card->setParentItem(window.contentItem());
        card->setProperty("device", QVariant::fromValue<QObject *>(&device));
        component.completeCreate();
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    QQuickItem *find(const QString &name) const { return card->findChild<QQuickItem *>(name); }

    // Clicks an item's centre, first scrolling the control column to it.
    void click(QQuickItem *item)
    {
        QQuickItem *column = find(QStringLiteral("controlButtons"));
        if (column && column->isAncestorOf(item)) {
            const qreal room = column->property("contentHeight").toReal() - column->height();
            column->setProperty("contentY", qBound(0.0, item->y(), qMax(0.0, room)));
        }
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    }
};

// The control messages the phone received, as hex text.
QStringList controlHex(const FakeScrcpyPhone &phone)
{
    QStringList hex;
    for (const QJsonObject &message : phone.controlMessages())
        hex << message.value(QStringLiteral("hex")).toString();
    return hex;
}

QString keyHex(int action, int keycode)
{
    return QStringLiteral("00%1%2%3%4")
        .arg(action, 2, 16, QLatin1Char('0'))
        .arg(keycode, 8, 16, QLatin1Char('0'))
        .arg(0, 8, 16, QLatin1Char('0'))
        .arg(0, 8, 16, QLatin1Char('0'));
}

} // namespace

class TestCardControlsEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { KorvanQml::registerInterfaceTypes(); }
    void cleanup() { settleDeviceWork(); }

    // Key buttons send a press and a release of their Android key code;
    // Rotate sends the one-byte rotate message.
    void buttonsPutTheirBytesOnTheWire_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("home") << "homeButton" << QStringList{keyHex(0, 3), keyHex(1, 3)};
        QTest::newRow("task list") << "taskListButton" << QStringList{keyHex(0, 0xbb), keyHex(1, 0xbb)};
        QTest::newRow("volume up") << "volumeUpButton" << QStringList{keyHex(0, 0x18), keyHex(1, 0x18)};
        QTest::newRow("sleep") << "sleepButton" << QStringList{keyHex(0, 0xdf), keyHex(1, 0xdf)};
        QTest::newRow("rotate") << "rotateButton" << QStringList{QStringLiteral("0b")};
    }
    void buttonsPutTheirBytesOnTheWire()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, messages);
        PhoneSession session;
        CardWindow view;
        QVERIFY(view.create(session.device));
        QVERIFY(session.mirror());
        QQuickItem *item = view.find(button);
        QVERIFY(item);
        const qsizetype before = controlHex(session.phone).size();
        view.click(item);
        QTRY_COMPARE_WITH_TIMEOUT(controlHex(session.phone).size(), before + messages.size(), kWaitMs);
        QCOMPARE(controlHex(session.phone).mid(before), messages);
        session.device.stopScrcpySession();
    }

    // The phone's adb shell runs as root: the card shows the warning; the
    // phone refuses "unroot", so the card reports it, drops the warning and
    // the phone mirrors again.
    void rootWarningAndRefusedUnroot()
    {
        PhoneSession session;
        auto &adb = session.adb;
        adb.on(kIdArgs, "0\n");
        adb.on(kShellPackageArgs, "package:com.android.shell uid:2000\n");
        adb.on({"-s", kSerial, "unroot"}, "adbd cannot run as non root in production builds\n", 0, {},
               KorvanTest::scaledMs(600));
        CardWindow view;
        QVERIFY(view.create(session.device));
        QVERIFY(session.mirror());

        QObject *panel = view.card->property("messageDisplayer").value<QObject *>();
        QVERIFY(panel);
        QTRY_VERIFY_WITH_TIMEOUT(panel->property("visible").toBool(), kWaitMs);
        QVERIFY(panel->property("rootCompatibilityVisible").toBool());
        QCOMPARE(panel->property("z").toReal(), 1300.0);
        QCOMPARE(view.find(QStringLiteral("statusTitle"))->property("text").toString(),
                 QStringLiteral("ADB Root detected"));
        QCOMPARE(view.find(QStringLiteral("messageText"))->property("text").toString(),
                 QStringLiteral("ADB is running as root. Clipboard sync and Unicode text input are unavailable."));
        QCOMPARE(view.find(QStringLiteral("rootDeviceSerial"))->property("text").toString(),
                 QStringLiteral("Serial number: %1").arg(QLatin1String(kSerial)));
        QTRY_VERIFY(view.find(QStringLiteral("turnOffRootButton"))->isVisible());
        QVERIFY(view.window.grabWindow().save(QStringLiteral(KORVAN_TEST_OUTPUT_DIR "/card-root-warning-live.png")));

        QQuickItem *turnOff = view.find(QStringLiteral("turnOffRootButton"));
        QQuickItem *keep = view.find(QStringLiteral("continueWithRootButton"));
        view.click(turnOff);
        QTRY_VERIFY_WITH_TIMEOUT(session.device.adbRootRecoveryRunning(), kWaitMs);
        QVERIFY(!turnOff->isEnabled());
        QVERIFY(!keep->isEnabled());
        QQuickItem *busyRow = view.find(QStringLiteral("rootRecoveryRow"));
        QVERIFY(busyRow->isVisible());
        QVERIFY(view.find(QStringLiteral("rootRecoveryText"))->property("text").toString().endsWith(QChar(0x2026)));

        const QString failure = QStringLiteral("This device could not turn off ADB Root automatically. Disable ADB "
                                               "Root in Developer options, then reconnect the device.");
        QTRY_COMPARE_WITH_TIMEOUT(panel->property("currentMessage").toString(), failure, kWaitMs);
        QCOMPARE(panel->property("currentMessageType").toString(), QStringLiteral("error"));
        QObject *hideTimer = panel->property("hideTimer").value<QObject *>();
        QCOMPARE(hideTimer->property("interval").toInt(), 8000);
        QVERIFY(!panel->property("rootCompatibilityVisible").toBool());
        QCOMPARE(panel->property("z").toReal(), 0.0);
        QCOMPARE(view.find(QStringLiteral("statusTitle"))->property("text").toString(), QStringLiteral("Error"));
        QCOMPARE(adb.calls().count(QStringList{"-s", kSerial, "unroot"}), 1);
        QCOMPARE(adb.calls().count(QStringList{"-s", kSerial, "wait-for-device"}), 0);
        // Mirroring starts again, and the answer holds for the new connection.
        QTRY_COMPARE_WITH_TIMEOUT(session.phone.events(QStringLiteral("started")).size(), 2, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(session.device.running(), kWaitMs);
        QVERIFY(!panel->property("rootCompatibilityVisible").toBool());
        session.device.stopScrcpySession();
    }
};

KORVAN_GUI_TEST_MAIN(TestCardControlsEndToEnd)
#include "tst_cardcontrolsendtoend.moc"
