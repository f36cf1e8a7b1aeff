// The device flow run on phones behind the fake adb (no mirroring): its
// refusals, start and finish records, run clock, storage identity and stop
// handling, and the debug run service around it.

#include "ControllerTestSupport.h"
#include "ScriptedNavigator.h"

#include "automation/AutomationStorageConnection.h"
#include "automation/KorvanZizoProfileStore.h"
#include "automation/KorvanZizoRunClock.h"
#include "automation/runner/KorvanZizoDebugRunService.h"
#include "automation/runner/KorvanZizoDeviceFlowRun.h"
#include "automation/runner/KorvanZizoDeviceRunServices.h"
#include "automation/runner/KorvanZizoSerialRunGate.h"
#include "support/KorvanGuiTestMain.h"
#include "support/LogCapture.h"

#include "../ZizoTestSupport.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryDir>

using namespace KorvanZizo;
using namespace ControllerTest;

namespace {

constexpr char kSerial[] = "R58M30FLOW1";

QJsonObject waits(int count, const QJsonObject &settings = {}, const QString &id = QString())
{
    using namespace ZizoTest;
    QJsonArray nodes;
    for (int i = 0; i < count; ++i) {
        const QJsonObject next = i + 1 < count ? QJsonObject{{"success", QStringLiteral("n%1").arg(i + 1)}}
                                               : QJsonObject();
        nodes.append(node(QStringLiteral("n%1").arg(i), "zizo.wait", next, {{"durationMs", 0}}));
    }
    QJsonObject object = profile(QJsonArray{flow("main", "n0", nodes)}, 2, settings);
    if (!id.isEmpty())
        object.insert("id", id);
    return object;
}

QJsonObject storing(const QString &key)
{
    using namespace ZizoTest;
    return profile(QJsonArray{flow("main", "s", QJsonArray{node("s", "storage.set", {},
                                                                 {{"scope", "profile"}, {"key", key}, {"value", 7}})})});
}

KorvanZizoDeviceRunResult runWithNodes(const QStringList &executed, const QString &runError,
                                       const QString &outcomeError, const QString &failed)
{
    KorvanZizoDeviceRunResult result;
    result.errorMessage = runError;
    result.outcome.errorMessage = outcomeError;
    result.outcome.failedNodeId = failed;
    result.outcome.executedNodes = executed;
    result.outcome.completedNodeCount = executed.size();
    return result;
}

QStringList numbered(int count)
{
    QStringList ids;
    for (int i = 1; i <= count; ++i)
        ids << QStringLiteral("n%1").arg(i);
    return ids;
}

} // namespace

Q_DECLARE_METATYPE(KorvanZizo::KorvanZizoDeviceRunResult)

class TestZizoDeviceFlowRun : public QObject
{
    Q_OBJECT

private:
    FakeAdb m_adb;
    QTemporaryDir m_root;
    std::unique_ptr<Device> m_phone;

    QString writeProfile(const QJsonObject &profile, const QString &name = QStringLiteral("p.json"))
    {
        const QString path = m_root.filePath(name);
        ZizoTest::writeBytes(path, QJsonDocument(profile).toJson());
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        prepareEnvironment(m_adb, m_root);
        m_phone = std::make_unique<Device>(nullptr, nullptr, QString::fromLatin1(kSerial));
    }
    void cleanupTestCase()
    {
        m_phone.reset();
        settle();
        setKorvanZizoDeviceRun(nullptr);
    }

    void nullDeviceRunsNothing()
    {
        KorvanTest::LogCapture log;
        bool asked = false;
        KorvanZizoRunCallbacks callbacks;
        callbacks.stopRequested = [&asked] { return asked = true; };
        const KorvanZizoDeviceRunResult result =
            runDeviceProfile(QPointer<Device>(), writeProfile(waits(1)), QJsonObject(), callbacks);
        QCOMPARE(result.success, false);
        QCOMPARE(result.errorMessage, QStringLiteral("Device is null"));
        QCOMPARE(result.profileLoad.ok, false);
        QVERIFY(!asked);
        QVERIFY(log.lines().filter("automation device-flow").isEmpty());
    }

    void runPublishesItsClockAndRecords()
    {
        const QString path = writeProfile(waits(3, {{"execution", QJsonObject{{"maxDurationHours", 2}}}}));
        KorvanZizoRunClock clock;
        QStringList countdowns;
        KorvanZizoRunCallbacks callbacks;
        callbacks.nodeEntered = [&](const KorvanZizoDebugNodeLocation &) {
            countdowns << clock.countdownForDevice(QString::fromLatin1(kSerial));
        };
        KorvanTest::LogCapture log;
        const KorvanZizoDeviceRunResult result =
            runDeviceProfile(m_phone.get(), path, QJsonObject{{"a", 1}, {"b", 2}}, callbacks);
        QVERIFY2(result.success, qPrintable(result.errorMessage));
        QCOMPARE(result.outcome.executedNodes, (QStringList{"n0", "n1", "n2"}));
        QCOMPARE(countdowns.size(), 3);
        for (const QString &countdown : countdowns)
            QVERIFY2(countdown == "02:00" || countdown == "01:59", qPrintable(countdown));
        QCOMPARE(clock.countdownForDevice(QString::fromLatin1(kSerial)), QString());

        const QStringList starts = log.lines().filter("automation device-flow start");
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts.first(), QStringLiteral("automation device-flow start serial \"%1\" profilePath \"%2\" zizoId "
                                                "\"-\" runtimeInputCount 2 deviceFrameSize \"0x0\"")
                                     .arg(QLatin1String(kSerial), path));
        const QStringList finishes = log.lines().filter("automation device-flow finish");
        QCOMPARE(finishes.size(), 1);
        QCOMPARE(finishes.first(),
                 QStringLiteral("automation device-flow finish\n  device: serial=%1 frame=0x0\n  profile: %2\n"
                                "  result: success=true endAutomation=false completed=3 failedStepId=- error=-\n"
                                "  details: executed=n0 -> n1 -> n2 stepDetailCount=3 profileLoaded=true")
                     .arg(QLatin1String(kSerial), path));
    }

    void finishRecordText_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<KorvanZizoDeviceRunResult>("result");
        QTest::addColumn<QString>("resultLine");
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("frameText");
        QTest::newRow("40 nodes, no errors")
            << QSize(1080, 2400) << runWithNodes(numbered(40), "", " ", "  ")
            << "success=false endAutomation=false completed=40 failedStepId=- error=-"
            << "executed=" + numbered(40).join(" -> ") << "1080x2400";
        QTest::newRow("41 nodes, interpreter error")
            << QSize(0, 0) << runWithNodes(numbered(41), "", "node n41 failed", "n41")
            << "success=false endAutomation=false completed=41 failedStepId=n41 error=node n41 failed"
            << "executed=" + numbered(20).join(" -> ") + " -> ... -> " + numbered(41).mid(21).join(" -> ") << "0x0";
        QTest::newRow("run error wins, no phone size")
            << QSize(-1, 5) << runWithNodes({}, "Zizo profile must contain a flows array", "other", "")
            << "success=false endAutomation=false completed=0 failedStepId=- "
               "error=Zizo profile must contain a flows array"
            << "executed=" << "-";
    }
    void finishRecordText()
    {
        QFETCH(QSize, frame);
        QFETCH(KorvanZizoDeviceRunResult, result);
        QFETCH(QString, resultLine);
        QFETCH(QString, details);
        QFETCH(QString, frameText);
        const QStringList lines = formatDeviceFlowFinishRecord("S", frame, " ", result).split('\n');
        QCOMPARE(lines, (QStringList{"automation device-flow finish", "  device: serial=S frame=" + frameText,
                                     "  profile: -", "  result: " + resultLine,
                                     "  details: " + details + " stepDetailCount=0 profileLoaded=false"}));
    }

    // Isolation settings that do not parse stop the run before the
    // interpreter: a file is refused by the loader with the field named, a
    // profile object by the run's settings hook.
    void badIsolationSettingsStopBeforeTheInterpreter_data()
    {
        QTest::addColumn<bool>("object");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("error");
        QTest::newRow("file") << false << false
                              << "settings.navigation.targetIsolation.attempts: Value must be a whole number from 1 to 100";
        QTest::newRow("object") << true << true << "Value must be a whole number from 1 to 100";
    }
    void badIsolationSettingsStopBeforeTheInterpreter()
    {
        QFETCH(bool, object);
        QFETCH(bool, loaded);
        QFETCH(QString, error);
        const QJsonObject profile =
            waits(2, {{"navigation", QJsonObject{{"targetIsolation", QJsonObject{{"attempts", 0}}}}}});
        int steps = 0;
        KorvanZizoRunCallbacks callbacks;
        callbacks.stepFinished = [&steps](const KorvanZizoStepDetail &) { ++steps; };
        KorvanTest::LogCapture log;
        const KorvanZizoDeviceRunResult result =
            object ? runDeviceProfileObjectZizo(m_phone.get(), profile, "L", "main", {}, callbacks)
                   : runDeviceProfile(m_phone.get(), writeProfile(profile), callbacks);
        QCOMPARE(result.success, false);
        QCOMPARE(result.profileLoad.ok, loaded);
        QCOMPARE(result.errorMessage, error);
        QCOMPARE(steps, 0);
        QVERIFY(result.outcome.executedNodes.isEmpty());
        const QStringList finishes = log.lines().filter("automation device-flow finish");
        QCOMPARE(finishes.size(), 1);
        QVERIFY2(finishes.first().contains(" error=" + error + "\n"), qPrintable(finishes.first()));
    }

    // A stop clears the isolation evidence as it is seen, and the end of the
    // run clears it once more.
    void stopResetsTargetIsolation_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("stopped") << true;
        QTest::newRow("running to the end") << false;
    }
    void stopResetsTargetIsolation()
    {
        QFETCH(bool, stop);
        auto calls = std::make_shared<QStringList>();
        KorvanZizoDeviceRunRequest request;
        request.device = m_phone.get();
        request.profilePath = writeProfile(waits(3));
        request.callbacks.stopRequested = [stop] { return stop; };
        const KorvanZizoDeviceRunResult result = runDeviceZizo(request, [calls] {
            auto navigator = std::make_unique<ScriptedNavigator>();
            navigator->callLog = calls;
            return navigator;
        });
        QCOMPARE(result.outcome.stopped, stop);
        QCOMPARE(result.success, !stop);
        QCOMPARE(result.outcome.executedNodes.size(), stop ? 0 : 3);
        if (!stop) {
            QCOMPARE(*calls, (QStringList{"configure", "reset"}));
            return;
        }
        QVERIFY2(calls->size() >= 3, qPrintable(calls->join(',')));
        QCOMPARE(calls->first(), QStringLiteral("configure"));
        for (const QString &call : calls->mid(1))
            QCOMPARE(call, QStringLiteral("reset"));
    }

    // Storage identity: the profile's id, else its path, else "(preview)"
    // for an unlabelled object run.
    void storageIdentity_data()
    {
        QTest::addColumn<bool>("object");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("identity");
        // A loaded file always has an identity: the loader gives it one.
        QTest::newRow("file with id") << false << "" << " profile_5f0c2a1e_9b3d_4c7e_8a21_3d4e5f6a7b8c " << "FILE";
        QTest::newRow("file without id") << false << "" << "" << "FILE";
        QTest::newRow("object, blank label") << true << "  " << "" << "(preview)";
        QTest::newRow("object with id") << true << "L" << "profile_y" << "profile_y";
    }
    void storageIdentity()
    {
        QFETCH(bool, object);
        QFETCH(QString, label);
        QFETCH(QString, id);
        QFETCH(QString, identity);
        const QString key = QStringLiteral("identity-%1").arg(QTest::currentDataTag());
        QJsonObject profile = storing(key);
        if (!id.isEmpty())
            profile.insert("id", id);
        const QString path = writeProfile(profile, QStringLiteral("storing.json"));
        KorvanTest::LogCapture log;
        const KorvanZizoDeviceRunResult result =
            object ? runDeviceProfileObjectZizo(m_phone.get(), profile, label, "main", {}, {})
                   : runDeviceProfile(m_phone.get(), path, {});
        QVERIFY2(result.success, qPrintable(result.errorMessage));
        if (identity == QLatin1String("FILE"))
            identity = KorvanZizoProfileStore::loadZizoFromFile(path).profile.value("id").toString().trimmed();
        QVERIFY(!identity.isEmpty());
        if (!id.isEmpty())
            QCOMPARE(identity, id.trimmed());
        AutomationStorageConnection connection(automationStorageDatabasePath());
        QVERIFY(ensureAutomationStorageDatabase(connection));
        QJsonValue value;
        bool found = false;
        QVERIFY(readAutomationStorageValue(connection, "profile", identity, QString(), key, &value, &found));
        QVERIFY(found);
        QCOMPARE(value, QJsonValue(7));
        if (object && label.trimmed().isEmpty()) {
            const QStringList starts = log.lines().filter("automation device-flow start");
            QVERIFY2(starts.value(0).contains("profilePath \"(preview)\" zizoId \"main\""), qPrintable(starts.value(0)));
            QVERIFY(log.lines().filter("automation device-flow finish").value(0).contains("\n  profile: (preview)\n"));
        }
    }

    void serviceMarksTheSerialDuringTheRun()
    {
        setKorvanZizoDeviceRun(std::make_shared<KorvanZizoDeviceFlowRun>());
        Device first(nullptr, nullptr, QStringLiteral("DUP"));
        Device later(nullptr, nullptr, QStringLiteral("DUP"));
        const QString path = writeProfile(waits(1));
        bool activeDuring = false;
        const auto located = [&](const KorvanZizoDebugNodeLocation &) {
            activeDuring = isSerialRunActive(QStringLiteral("DUP"));
        };
        const KorvanZizoDebugRunResult result = KorvanZizoDebugRunService::runProfileBySerial(
            korvanZizoRunPhones({&first, nullptr, &later}), QStringLiteral("DUP"), path, {}, {}, {}, located);
        QVERIFY2(result.success, qPrintable(result.errorMessage));
        QVERIFY(result.deviceFound);
        QVERIFY(activeDuring);
        QVERIFY(!isSerialRunActive(QStringLiteral("DUP")));
        setKorvanZizoDeviceRun(nullptr);
    }

    void serviceReports_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("report");
        QTest::newRow("serial with a blank")
            << QString::fromLatin1(kSerial) + " " << "L"
            << QStringLiteral("automation debug run\n  request: serial=%1  profile=L\n  result: deviceFound=false "
                              "success=false completed=0 failedStepId=- error=Device serial not found: %1 ")
                   .arg(QLatin1String(kSerial));
        QTest::newRow("blank label")
            << QString::fromLatin1(kSerial) << "  "
            << QStringLiteral("automation debug run\n  request: serial=%1 profile=-\n  result: deviceFound=true "
                              "success=true completed=1 failedStepId=- error=-")
                   .arg(QLatin1String(kSerial));
        QTest::newRow("not listed") << "S" << "L"
                                    << "automation debug run\n  request: serial=S profile=L\n  result: "
                                       "deviceFound=false success=false completed=0 failedStepId=- "
                                       "error=Device serial not found: S";
    }
    void serviceReports()
    {
        QFETCH(QString, serial);
        QFETCH(QString, label);
        QFETCH(QString, report);
        setKorvanZizoDeviceRun(std::make_shared<KorvanZizoDeviceFlowRun>());
        KorvanTest::LogCapture log;
        const KorvanZizoDebugRunResult result = KorvanZizoDebugRunService::runZizoObjectBySerial(
            korvanZizoRunPhones({m_phone.get()}), serial, waits(1), label, "main", {}, {}, {}, {}, {});
        setKorvanZizoDeviceRun(nullptr);
        QCOMPARE(result.profilePath, label);
        QCOMPARE(result.deviceSerial, serial);
        QCOMPARE(log.lines().filter("automation debug run"), QStringList{report});
        if (result.deviceFound) {
            QVERIFY(log.lines().filter("automation device-flow start").value(0).contains("\"(preview)\""));
        } else {
            QVERIFY(log.lines().filter("automation device-flow").isEmpty());
        }
    }

    // A phone deleted mid-run: the remaining nodes fail as without a phone
    // and the run ends with its finish record.
    void phoneDeletedMidRun_data()
    {
        QTest::addColumn<QJsonObject>("node");
        QTest::addColumn<QString>("error");
        QTest::newRow("tap") << ZizoTest::node("last", "pointer.tap", {}, {{"position", QJsonObject{{"x", 0.5}, {"y", 0.5}}}})
                             << "Device is null";
        QTest::newRow("capture") << ZizoTest::node("last", "vision.capture") << "vision.capture frame is empty";
    }
    void phoneDeletedMidRun()
    {
        QFETCH(QJsonObject, node);
        QFETCH(QString, error);
        const QJsonObject profile = ZizoTest::profile(QJsonArray{ZizoTest::flow(
            "main", "w", QJsonArray{ZizoTest::node("w", "zizo.wait", {{"success", "last"}}, {{"durationMs", 0}}), node})});
        const QString path = writeProfile(profile);
        auto *phone = new Device(nullptr, nullptr, QStringLiteral("MIDRUN"));
        KorvanZizoRunCallbacks callbacks;
        callbacks.nodeEntered = [phone](const KorvanZizoDebugNodeLocation &location) {
            if (location.nodeId == QLatin1String("last"))
                QMetaObject::invokeMethod(qApp, [phone] { delete phone; }, Qt::BlockingQueuedConnection);
        };
        KorvanTest::LogCapture log;
        QFuture<KorvanZizoDeviceRunResult> run =
            QtConcurrent::run([&] { return runDeviceProfile(QPointer<Device>(phone), path, callbacks); });
        QVERIFY(QTest::qWaitFor([&] { return run.isFinished(); }, kWaitMs));
        const KorvanZizoDeviceRunResult result = run.result();
        QCOMPARE(result.success, false);
        QCOMPARE(result.outcome.failedNodeId, QStringLiteral("last"));
        QCOMPARE(result.errorMessage, error);
        const QStringList finishes = log.lines().filter("automation device-flow finish");
        QCOMPARE(finishes.size(), 1);
        QVERIFY2(finishes.first().contains("serial=MIDRUN frame=-\n"),
                 qPrintable(finishes.first()));
    }

    // A phone deleted before the run reaches it: the run ends normally with
    // the phone's actions failing.
    void phoneGoneBeforeTheRun()
    {
        auto phone = std::make_unique<Device>(nullptr, nullptr, QStringLiteral("GONE"));
        const QPointer<Device> guarded(phone.get());
        phone.reset();
        const KorvanZizoDeviceRunResult result = runDeviceProfile(guarded, writeProfile(waits(1)), {});
        QCOMPARE(result.errorMessage, QStringLiteral("Device is null"));
    }
};

KORVAN_GUI_TEST_MAIN(TestZizoDeviceFlowRun)
#include "tst_zizodeviceflowrun.moc"
