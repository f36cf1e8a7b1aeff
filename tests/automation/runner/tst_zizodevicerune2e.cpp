// A Zizo profile run for real on a mirrored stand-in phone in a group of the
// controller's manager: the phone shows a start screen with a button, a tap
// at the matched button switches it to a level screen, whose heading is read,
// stored, captured and read back. The same profile then runs as the phone's
// own formal run.

#include "ControllerTestSupport.h"

#include "automation/AutomationStorageConnection.h"
#include "automation/KorvanZizoRunClock.h"
#include "automation/runner/KorvanZizoAutomationController.h"
#include "automation/runner/KorvanZizoDeviceFlowRun.h"
#include "automation/runner/KorvanZizoDeviceRunServices.h"
#include "automation/runner/KorvanZizoSerialRunGate.h"
#include "device/session/DeviceZizoRunFunction.h"
#include "support/KorvanGuiTestMain.h"
#include "support/PhoneSession.h"

#include "../ZizoTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFontDatabase>
#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>

using namespace KorvanZizo;

namespace {

const int kRunWaitMs = KorvanTest::scaledMs(60000);
const QSize kScreen(1080, 2400);
const QRect kButton(340, 1500, 400, 160);
const QRect kBanner(190, 200, 700, 130);
const QRect kHeading(0, 380, 1080, 200);
const QColor kButtonColour(26, 60, 140);
const QColor kBannerColour(20, 130, 60);
const char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const QString kProfileId = QStringLiteral("profile_5f0c2a1e_9b3d_4c7e_8a21_3d4e5f6a7b8c");

// The frame rectangle that shows a screen rectangle.
QRect inFrame(const QRect &screen, const QSize &frame)
{
    const double sx = double(frame.width()) / kScreen.width();
    const double sy = double(frame.height()) / kScreen.height();
    return QRect(qRound(screen.x() * sx), qRound(screen.y() * sy), qRound(screen.width() * sx),
                 qRound(screen.height() * sy));
}

bool looksLike(const QImage &frame, const QRect &screenRect, const QColor &colour)
{
    if (frame.isNull())
        return false;
    const QColor seen = frame.pixelColor(inFrame(screenRect, frame.size()).topLeft() + QPoint(4, 4));
    return std::abs(seen.red() - colour.red()) < 30 && std::abs(seen.green() - colour.green()) < 30
        && std::abs(seen.blue() - colour.blue()) < 30;
}

QJsonObject theProfile()
{
    using namespace ZizoTest;
    const QJsonObject roiHeading{{"x", 0.0}, {"y", 0.15}, {"width", 1.0}, {"height", 0.1}};
    QJsonArray nodes{
        node("input", "zizo.input", {{"success", "start"}}, {{"inputs", QJsonObject()}}),
        node("start", "vision.match", {{"success", "tap"}}, {{"assetIds", QJsonArray{"start"}}, {"minScore", 0.8}}),
        node("tap", "pointer.tap", {{"success", "level"}},
             {{"positionFrom", QJsonObject{{"nodeId", "start"}, {"path", "data.best.center"}}}, {"pressMs", 60}}),
        // The phone needs a moment to show the next screen: look again until it does.
        node("level", "vision.match", {{"success", "ocr"}, {"noResult", "settle"}},
             {{"assetIds", QJsonArray{"banner"}}, {"minScore", 0.8}}),
        node("settle", "zizo.wait", {{"success", "level"}}, {{"durationMs", 100}}),
        node("ocr", "vision.ocr", {{"success", "store"}},
             {{"roi", roiHeading}, {"language", "eng"}, {"resultLevel", "textLine"}}),
        node("store", "storage.set", {{"success", "capture"}},
             {{"scope", "profile"},
              {"key", "level"},
              {"value", QJsonObject{{"source", "nodeOutput"}, {"nodeId", "ocr"}, {"path", "results.0.text"}}}}),
        node("capture", "vision.capture", {{"success", "read"}}, {{"roi", roiHeading}}),
        node("read", "storage.get", {{"success", "done"}}, {{"scope", "profile"}, {"key", "level"}}),
        node("done", "zizo.return", {}, {{"status", "success"}}),
    };
    QJsonObject object = profile(QJsonArray{flow("main", "input", nodes)}, 2,
                                 {{"execution", QJsonObject{{"maxDurationHours", 1}}}});
    object.insert("id", kProfileId);
    return object;
}

const QStringList kNodeIds{"input", "start", "tap", "level", "ocr", "store", "capture", "read", "done"};

} // namespace

class TestZizoDeviceRunEndToEnd : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    FakeAdb m_adb;
    std::unique_ptr<FakeScrcpyPhone> m_phone;
    std::unique_ptr<DeviceGroupManager> m_manager;
    Device *m_device = nullptr;
    QString m_startScreen;
    QString m_levelScreen;
    QString m_profilePath;

    QString automationPath(const QString &relative) const
    {
        return QDir::cleanPath(m_root.path() + QStringLiteral("/Automation/") + relative);
    }

    void paintScreens()
    {
        const int font = QFontDatabase::addApplicationFont(QString::fromLatin1(kDejaVuSans));
        QVERIFY2(font >= 0, kDejaVuSans);
        QFont dejaVu(QFontDatabase::applicationFontFamilies(font).value(0));
        dejaVu.setBold(true);

        QImage start(kScreen, QImage::Format_RGB888);
        start.fill(QColor(240, 240, 240));
        QPainter painter(&start);
        painter.fillRect(kButton, kButtonColour);
        dejaVu.setPixelSize(90);
        painter.setFont(dejaVu);
        painter.setPen(Qt::white);
        painter.drawText(kButton, Qt::AlignCenter, QStringLiteral("START"));
        painter.end();
        m_startScreen = m_root.filePath(QStringLiteral("start.png"));
        QVERIFY(start.save(m_startScreen));

        QImage level(kScreen, QImage::Format_RGB888);
        level.fill(Qt::white);
        painter.begin(&level);
        painter.fillRect(kBanner, kBannerColour);
        dejaVu.setPixelSize(70);
        painter.setFont(dejaVu);
        painter.setPen(Qt::white);
        painter.drawText(kBanner, Qt::AlignCenter, QStringLiteral("STAGE"));
        painter.setPen(Qt::black);
        dejaVu.setPixelSize(120);
        painter.setFont(dejaVu);
        painter.drawText(kHeading, Qt::AlignCenter, QStringLiteral("LEVEL 1"));
        painter.end();
        m_levelScreen = m_root.filePath(QStringLiteral("level.png"));
        QVERIFY(level.save(m_levelScreen));
    }

    // Shows a screen and waits for the decoded frame to show it.
    QImage show(const QString &screen, const QRect &rect, const QColor &colour)
    {
        m_phone->send({{"screenImage", screen}});
        QImage frame;
        const bool shown = QTest::qWaitFor(
            [&] {
                frame = m_device->latestFrameImage();
                return looksLike(frame, rect, colour);
            },
            kRunWaitMs);
        return shown ? frame : QImage();
    }

    void saveTemplate(const QImage &frame, const QRect &screenRect, const QString &name)
    {
        QVERIFY(!frame.isNull());
        const QString path = automationPath(QStringLiteral("match_templates/%1.png").arg(name));
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(frame.copy(inFrame(screenRect, frame.size())).save(path));
    }

    // The touches since `from`: one DOWN and one UP at the button's centre.
    void verifyOneTapOnTheButton(qsizetype from)
    {
        QList<DeviceTest::PhoneTouch> touches;
        QTRY_VERIFY_WITH_TIMEOUT((touches = DeviceTest::phoneTouches(*m_phone).mid(from)).size() >= 2, kRunWaitMs);
        QCOMPARE(touches.size(), 2);
        const QSize frame(touches.first().width, touches.first().height);
        const QPoint centre = inFrame(kButton, frame).center();
        QCOMPARE(touches.at(0).action, 0);
        QCOMPARE(touches.at(1).action, 1);
        for (const DeviceTest::PhoneTouch &touch : touches) {
            QVERIFY2(std::abs(touch.x - centre.x()) <= 2 && std::abs(touch.y - centre.y()) <= 2,
                     qPrintable(QStringLiteral("%1,%2 vs %3,%4").arg(touch.x).arg(touch.y).arg(centre.x()).arg(centre.y())));
        }
    }

    void verifyStoredAndCaptured(const QVariantMap &summary)
    {
        AutomationStorageConnection connection(automationStorageDatabasePath());
        QVERIFY(ensureAutomationStorageDatabase(connection));
        QJsonValue value;
        bool found = false;
        QVERIFY(readAutomationStorageValue(connection, "profile", kProfileId, QString(), "level", &value, &found));
        QVERIFY(found);
        QVERIFY2(value.toString().contains("LEVEL 1"), qPrintable(value.toString()));
        const QVariantMap outputs = summary.value("nodeOutputs").toMap();
        const QVariantMap read = outputs.value("read").toMap().value("data").toMap();
        QVERIFY2(read.value("value").toString().contains("LEVEL 1"), qPrintable(QJsonDocument(QJsonObject::fromVariantMap(read)).toJson()));
        const QVariantMap artifact = outputs.value("capture").toMap().value("data").toMap().value("artifact").toMap();
        const QString capturePath = artifact.value("path").toString();
        QVERIFY2(QFileInfo(capturePath).isFile(), qPrintable(capturePath));
        QCOMPARE(QFileInfo(capturePath).absolutePath(), automationPath("runtime_artifacts/vision_capture"));
        const QVariantMap metadata = artifact.value("metadata").toMap();
        QCOMPARE(QImage(capturePath).size(), QSize(metadata.value("width").toInt(), metadata.value("height").toInt()));
        QCOMPARE(metadata.value("frameWidth").toInt(), m_device->latestFrameImage().width());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        AppConfig::instance()->setDataRootPath(m_root.path());
        KorvanLogging::setDiagnosticsEnabled(true);
        QLoggingCategory::setFilterRules(QStringLiteral("korvan.automation.debug=true"));
        paintScreens();
        installKorvanZizoDeviceFlowRun();

        m_phone = std::make_unique<FakeScrcpyPhone>(
            m_adb, QString::fromLatin1(DeviceTest::kSerial),
            QJsonObject{{"screenImage", m_startScreen},
                        {"onTouch", QJsonArray{QJsonObject{
                                        {"rect", QJsonArray{kButton.x(), kButton.y(), kButton.width(), kButton.height()}},
                                        {"screenImage", m_levelScreen}}}}});
        DeviceTest::addPackageList(m_adb);
        DeviceTest::addDeviceList(m_adb);
        m_manager = std::make_unique<DeviceGroupManager>();
        // A small stream keeps every template match cheap: OpenCV's match
        // over a full-size frame takes seconds of CPU on a busy machine.
        ControllerTest::firstGroup(*m_manager)->setMaxSize(640);
        m_device = ControllerTest::addPhone(ControllerTest::firstGroup(*m_manager),
                                            QString::fromLatin1(DeviceTest::kSerial));
        m_device->setShowSize(QSize(288, 640));
        m_device->startScrcpySession();
        QTRY_VERIFY_WITH_TIMEOUT(m_device->controller() && !m_device->latestFrameImage().isNull(), kRunWaitMs);

        // Templates cut from the decoded frames of both screens.
        saveTemplate(show(m_levelScreen, kBanner, kBannerColour), kBanner, "banner");
        saveTemplate(show(m_startScreen, kButton, kButtonColour), kButton, "start");
        m_profilePath = m_root.filePath(QStringLiteral("game.json"));
        ZizoTest::writeBytes(m_profilePath, QJsonDocument(theProfile()).toJson());
    }
    void cleanupTestCase()
    {
        m_manager.reset();
        m_phone.reset();
        ControllerTest::settle();
        setKorvanZizoDeviceRun(nullptr);
        installDeviceZizoRunFunction({});
    }

    void controllerRunPlaysTheLevel()
    {
        QVERIFY(!show(m_startScreen, kButton, kButtonColour).isNull());
        const QString serial = QString::fromLatin1(DeviceTest::kSerial);
        const qsizetype touchesBefore = DeviceTest::phoneTouches(*m_phone).size();
        KorvanZizoAutomationController controller;
        controller.setDeviceGroupManager(m_manager.get());
        QSignalSpy finished(&controller, &KorvanZizoAutomationController::profileRunFinished);
        KorvanZizoRunClock clock;
        QStringList countdowns;
        connect(&controller, &KorvanZizoAutomationController::profileRunNodeFinished, this,
                [&] { countdowns << clock.countdownForDevice(serial); });
        controller.runZizoAsync(serial, m_profilePath, QStringLiteral("main"), {});
        QVERIFY(finished.wait(kRunWaitMs));
        const QVariantMap summary = finished.constFirst().constFirst().toMap();
        QVERIFY2(summary.value("success").toBool(), qPrintable(summary.value("errorMessage").toString()));
        const QStringList executed = summary.value("executedNodes").toStringList();
        for (const QString &id : kNodeIds)
            QVERIFY2(executed.contains(id), qPrintable(id + ": " + executed.join(',')));
        verifyOneTapOnTheButton(touchesBefore);
        verifyStoredAndCaptured(summary);
        QVERIFY(!isSerialRunActive(serial));
        QCOMPARE(clock.countdownForDevice(serial), QString());
        QVERIFY(!countdowns.isEmpty());
    }

    // A user-interface read of a phone with a decoded frame, answered by the
    // phone's own shell: the serial is looked up trimmed, a read without an
    // error is a success (also with no usable element), and each item's
    // "rect" fractions times the frame size land on the element as the
    // mirrored frame shows it.
    void uiReadOfAMirroredPhone_data()
    {
        QTest::addColumn<bool>("snapshot");
        QTest::addColumn<QString>("hierarchy");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<QRect>>("screenRects");
        const auto element = [](const QRect &r, const QString &attributes) {
            return QStringLiteral("<node class=\"android.widget.TextView\" package=\"com.example.game\" %1 "
                                  "bounds=\"[%2,%3][%4,%5]\" />")
                .arg(attributes)
                .arg(r.left())
                .arg(r.top())
                .arg(r.left() + r.width())
                .arg(r.top() + r.height());
        };
        const QString screen =
            QStringLiteral("<?xml version='1.0' encoding='UTF-8' standalone='yes' ?><hierarchy rotation=\"0\">"
                           "<node class=\"android.widget.FrameLayout\" bounds=\"[0,0][1080,2400]\">%1%2</node>"
                           "</hierarchy>")
                .arg(element(kBanner, QStringLiteral("text=\"STAGE\"")),
                     element(kButton, QStringLiteral("text=\"START\" clickable=\"true\"")));
        const QString empty = QStringLiteral("<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>"
                                             "<hierarchy rotation=\"0\" />");
        QTest::newRow("empty tree") << false << empty << QStringList() << QList<QRect>();
        // The layout that holds them is an element too, covering the screen.
        const QRect wholeScreen(QPoint(0, 0), kScreen);
        QTest::newRow("banner and button") << false << screen << QStringList{"", "STAGE", "START"}
                                           << QList<QRect>{wholeScreen, kBanner, kButton};
        QTest::newRow("banner and button by snapshot") << true << screen << QStringList{"", "STAGE", "START"}
                                                       << QList<QRect>{wholeScreen, kBanner, kButton};
    }

    void uiReadOfAMirroredPhone()
    {
        QFETCH(bool, snapshot);
        QFETCH(QString, hierarchy);
        QFETCH(QStringList, texts);
        QFETCH(QList<QRect>, screenRects);
        const QString serial = QString::fromLatin1(DeviceTest::kSerial);
        m_phone->setPhoneShell(true);
        m_phone->setShellFacts({{"uiHierarchy", hierarchy}, {"wmSize", "Physical size: 1080x2400"}});
        const auto plainPhone = qScopeGuard([this] {
            m_phone->setShellFacts({});
            m_phone->setPhoneShell(false);
        });
        KorvanZizoAutomationController controller;
        controller.setDeviceGroupManager(m_manager.get());
        QSignalSpy parsed(&controller, snapshot ? &KorvanZizoAutomationController::uiTreeSnapshotParsed
                                                : &KorvanZizoAutomationController::uiTreeParsed);
        const QSize frame = m_device->frameSize();
        QVERIFY(frame.width() > 0 && frame.height() > 0);
        const QString lookedUp = QStringLiteral("  ") + serial + QStringLiteral(" ");
        QString requestId;
        if (snapshot)
            requestId = controller.parseCurrentUiSnapshotAsync(lookedUp);
        else
            controller.parseCurrentUiAsync(lookedUp);
        QVERIFY(parsed.wait(kRunWaitMs));
        const QVariantMap answer = parsed.constFirst().constFirst().toMap();
        QCOMPARE(answer.value("errorMessage").toString(), QString());
        QVERIFY(answer.value("success").toBool());
        QCOMPARE(answer.value("deviceSerial").toString(), serial);
        QCOMPARE(answer.value("requestId").toString(), requestId);
        QCOMPARE(answer.value("frameWidth").toInt(), frame.width());
        QCOMPARE(answer.value("frameHeight").toInt(), frame.height());

        const QVariantList items = answer.value("items").toList();
        QStringList seenTexts;
        for (const QVariant &item : items)
            seenTexts << item.toMap().value("text").toString();
        QCOMPARE(seenTexts, texts);
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QVariantMap rect = items.at(i).toMap().value("rect").toMap();
            const QRect shown(qRound(rect.value("x").toDouble() * frame.width()),
                              qRound(rect.value("y").toDouble() * frame.height()),
                              qRound(rect.value("width").toDouble() * frame.width()),
                              qRound(rect.value("height").toDouble() * frame.height()));
            const QRect expected = inFrame(screenRects.at(i), frame);
            QVERIFY2(std::abs(shown.x() - expected.x()) <= 1 && std::abs(shown.y() - expected.y()) <= 1
                         && std::abs(shown.width() - expected.width()) <= 1
                         && std::abs(shown.height() - expected.height()) <= 1,
                     qPrintable(QStringLiteral("%1: %2,%3 %4x%5 vs %6,%7 %8x%9")
                                    .arg(seenTexts.at(i))
                                    .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())
                                    .arg(expected.x()).arg(expected.y()).arg(expected.width()).arg(expected.height())));
        }
        // Each dump was read and then removed from the phone's storage.
        QVERIFY(!QFile::exists(m_adb.phoneFile(serial, QStringLiteral("/sdcard/window_dump.xml"))));
    }

    // The phone's own run, as the run coordinator starts it.
    void formalRunPlaysTheLevel()
    {
        QVERIFY(!show(m_startScreen, kButton, kButtonColour).isNull());
        const qsizetype touchesBefore = DeviceTest::phoneTouches(*m_phone).size();
        m_device->setCurrentAutomationProfile(m_profilePath, QStringLiteral("game"));
        QSignalSpy finished(m_device, &Device::automationRunFinished);
        QVERIFY(m_device->runCurrentAutomationProfileWithInputs({}));
        QVERIFY(finished.wait(kRunWaitMs));
        const QVariantMap summary = finished.constFirst().constFirst().toMap();
        QVERIFY2(summary.value("success").toBool(), qPrintable(summary.value("errorMessage").toString()));
        verifyOneTapOnTheButton(touchesBefore);
        QCOMPARE(KorvanZizoRunClock().countdownForDevice(QString::fromLatin1(DeviceTest::kSerial)), QString());
    }
};

KORVAN_GUI_TEST_MAIN(TestZizoDeviceRunEndToEnd)
#include "tst_zizodevicerune2e.moc"
