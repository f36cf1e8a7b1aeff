// The real Korvan program under the X server of the test, with two stand-in
// phones behind the fake adb: a user adds both through the scan dialog,
// starts mirroring from the group toolbar and touches the first phone's
// picture, all with X pointer clicks.
#include "FarmPhones.h"
#include "KorvanRun.h"
#include "ProgramScreen.h"
#include "support/KorvanTestMain.h"
#include "support/MainWindowPreset.h"
#include "support/SlowMachine.h"
#include "support/fake_adb/FakeAdb.h"
#include "support/fake_scrcpy_server/FakeScrcpyPhone.h"
#include "support/fake_web_service/FakeWebService.h"

#include <QtCore/QJsonArray>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include <memory>
#include <vector>

using namespace FarmPhones;
using namespace ProgramScreen;

namespace {

struct SolidPhone
{
    const char *serial;
    Yuv colour;
};
constexpr SolidPhone kPhones[] = {{"R58M001", {81, 90, 240}}, {"192.168.1.20:5555", {145, 54, 34}}};

} // namespace

class KorvanFarmTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X server (the test runs under xvfb-run)");
        QVERIFY2(!mcpPortAnswers(),
                 qPrintable(mcpPortTakenText()));
        QVERIFY(m_service.listen());
    }

    void scanAddMirrorAndTouch()
    {
        m_service.setAppInfoReply(*FakeWebService::scenario(QStringLiteral("current")));
        m_adb.fallback(QString());
        m_adb.on({QStringLiteral("kill-server")}, QString());
        m_adb.on({QStringLiteral("devices"), QStringLiteral("-l")},
                 QStringLiteral("List of devices attached\n"
                                "R58M001 device usb:1-1 product:a52q model:SM_A525F device:a52q transport_id:1\n"
                                "192.168.1.20:5555 device product:a53x model:SM_A536B device:a53x transport_id:2\n"));
        std::vector<std::unique_ptr<FakeScrcpyPhone>> phones;
        for (const SolidPhone &phone : kPhones) {
            phones.push_back(std::make_unique<FakeScrcpyPhone>(
                m_adb, QLatin1String(phone.serial),
                QJsonObject{{"picture", "solid"},
                            {"yuv", QJsonArray{phone.colour.y, phone.colour.u, phone.colour.v}}}));
        }
        KorvanTest::presetMainWindow();

        KorvanRun run(m_service.baseUrl());
        run.quitAtEnd = true;
        QVERIFY2(run.process.waitForStarted(KorvanTest::scaledMs(5000)), qPrintable(run.process.errorString()));
        QTRY_VERIFY2_WITH_TIMEOUT(mcpPortAnswers(), run.output.constData(), KorvanTest::scaledMs(kStartMs));
        QTRY_VERIFY_WITH_TIMEOUT(run.output.contains("Restored window bounds:"), KorvanTest::scaledMs(10000));

        // Devices > Scan Devices: the dialog's backdrop darkens the drawer.
        const QString grabPath = QStringLiteral(KORVAN_TEST_OUTPUT_DIR "/i36-program-farm.png");
        QVERIFY2(openScanDialog(grabPath, run.output), run.output.constData());

        // Both rows ticked, in list order, and added to the selected group;
        // each added phone then reads its facts through adb. Clicks made
        // before the rows were drawn did nothing: they are made again.
        const auto secondPhoneAsked = [this] {
            for (const QStringList &call : m_adb.calls()) {
                if (call.size() > 1 && call.at(0) == QLatin1String("-s") && call.at(1) == QLatin1String(kPhones[1].serial))
                    return true;
            }
            return false;
        };
        QVERIFY2(clickUntil({row(0), row(1), kAddToGroup}, secondPhoneAsked, 5000), run.output.constData());

        // Start mirroring from the toolbar: both stand-ins connect, both
        // pictures show in cards of their own.
        const auto bothConnected = [&phones] {
            for (const auto &phone : phones) {
                if (phone->events(QStringLiteral("connected")).isEmpty())
                    return false;
            }
            return true;
        };
        // A click while the toolbar still slides in may miss it: made again.
        QVERIFY2(clickUntil({kStartMirroring}, bothConnected, 15000), run.output.constData());
        const QColor first = fullRangeColour(kPhones[0].colour);
        const QColor second = fullRangeColour(kPhones[1].colour);
        QRect firstArea;
        QRect secondArea;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QImage screen = grabScreen(grabPath);
                firstArea = areaOf(screen, first);
                secondArea = areaOf(screen, second);
                return firstArea.width() > 40 && secondArea.width() > 40;
            }(),
            KorvanTest::scaledMs(30000));
        QVERIFY2(!firstArea.intersects(secondArea), "two cards");

        // A click at the centre of the first picture: a touch down and up at
        // the centre of that phone's frame, within two screen pixels.
        QVERIFY(click(firstArea.center()));
        std::vector<Touch> touches;
        QTRY_VERIFY_WITH_TIMEOUT((touches = touchesOf(*phones[0])).size() >= 2, KorvanTest::scaledMs(10000));
        QCOMPARE(touches.front().action, 0);
        QCOMPARE(touches.back().action, 1);
        for (const Touch &touch : touches) {
            const double xTolerance = 2.0 * touch.width / firstArea.width() + 1;
            const double yTolerance = 2.0 * touch.height / firstArea.height() + 1;
            QVERIFY2(qAbs(touch.x - touch.width / 2) <= xTolerance && qAbs(touch.y - touch.height / 2) <= yTolerance,
                     qPrintable(QStringLiteral("touch at %1,%2 of %3x%4")
                                    .arg(touch.x).arg(touch.y).arg(touch.width).arg(touch.height)));
        }
        QVERIFY(touchesOf(*phones[1]).empty());
        QVERIFY2(!run.output.contains(".qml:"), run.output.constData());
    }

private:
    FakeWebService m_service;
    FakeAdb m_adb;
};

KORVAN_TEST_MAIN(KorvanFarmTest)
#include "tst_korvanfarm.moc"
