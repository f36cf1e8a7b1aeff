// The automation controller as an object: its meta-object table, the phone
// lists of a real group manager, graph viewports, the agent write, the
// running query under controller churn, speech languages and the UI parse
// requests.

#include "ControllerTestSupport.h"

#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "automation/KorvanZizoProfileStore.h"
#include "automation/KorvanZizoRunPool.h"
#include "automation/nodeservices/KorvanZizoSpeechService.h"
#include "automation/runner/KorvanZizoAndroidAgent.h"
#include "automation/runner/KorvanZizoAutomationController.h"
#include "automation/runner/KorvanZizoSerialRunGate.h"
#include "support/KorvanGuiTestMain.h"
#include "support/LogCapture.h"
#include "support/ScriptedSpeechEngine.h"
#include "support/fake_adb/FakeAdb.h"

#include "../ZizoTestSupport.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaMethod>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QSignalSpy>

#include <atomic>

using namespace KorvanZizo;
using namespace ControllerTest;

namespace {

// Records the deploy request and answers as scripted.
class RecordingAgent final : public KorvanZizoAndroidAgentBackend
{
public:
    AndroidAgentDeployResult answer;
    QStringList request;
    QList<Device *> configured;

    QJsonObject runtimeConfiguration(Device *device) override
    {
        configured << device;
        return QJsonObject{{"keyActions", QJsonArray{}}};
    }
    AndroidAgentDeployResult deploy(const QString &deviceSerial, const QString &hardwareSerial,
                                    const QJsonObject &profile, const QString &profilePath, const QString &zizoId,
                                    const QJsonObject &runtimeConfiguration) override
    {
        request = {deviceSerial, hardwareSerial, QString::fromUtf8(QJsonDocument(profile).toJson(QJsonDocument::Compact)),
                   profilePath, zizoId,
                   QString::fromUtf8(QJsonDocument(runtimeConfiguration).toJson(QJsonDocument::Compact))};
        return answer;
    }
};

} // namespace

class TestZizoAutomationController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        prepareEnvironment(m_adb, m_root);
    }
    void cleanup()
    {
        setAndroidAgentBackend(nullptr);
        settle();
    }

    void metaObjectTable()
    {
        const QStringList expected{
            "modelLibraryChanged", "deviceGroupManagerChanged", "profileRunFinished", "profileRunNodeFinished",
            "zizoDebugNodeStateChanged", "uiTreeParsed", "uiTreeSnapshotParsed", "modelTestFinished",
            "deviceSerials", "deviceDisplayNames", "installedPackagesForDevice", "refreshInstalledPackagesForDevice",
            "loadProfile", "saveProfile", "loadGraphViewport", "saveGraphViewport", "profileFiles", "createProfile",
            "duplicateProfile", "importProfileFromFile", "deleteProfile", "createWaitImageClickProfile",
            "captureCurrentFrameForTemplate", "clearTemporaryCapturedFrames", "createTemplateFromCapturedFrame",
            "createTemplateAssetFromCapturedFrame", "templateAssets", "ocrRegionAssets", "modelAssets",
            "modelsDirectoryPath", "importModelDirectory", "deleteModel", "testModelOnCurrentFrameAsync",
            "autojsScriptNames", "speechLanguageOptions", "parseCurrentUiAsync", "parseCurrentUiSnapshotAsync",
            "createOcrRegionAssetFromCapturedFrame", "deleteTemplateAsset", "deleteOcrRegionAsset", "runProfile",
            "runProfileAsync", "runZizoAsync", "runZizoDebugAsync", "stepZizoDebug", "continueZizoDebug",
            "runZizoDebugToEnd", "setZizoDebugBreakpoint", "runPreviewZizoAsync", "stopProfileAsync",
            "stopProfileAsync", "writeCurrentProfileToAndroidAgent"};
        const QMetaObject &meta = KorvanZizoAutomationController::staticMetaObject;
        QCOMPARE(meta.methodCount() - meta.methodOffset(), 52);
        QStringList names;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
            names << QString::fromLatin1(meta.method(i).name());
        QCOMPARE(names, expected);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(meta.method(meta.methodOffset() + i).methodType(), QMetaMethod::Signal);
        QCOMPARE(meta.method(meta.methodOffset() + 8).methodType(), QMetaMethod::Method);
        QCOMPARE(meta.method(meta.methodOffset() + 49).parameterCount(), 2);
        QCOMPARE(meta.method(meta.methodOffset() + 50).parameterCount(), 1);
        QCOMPARE(meta.method(meta.methodOffset() + 32).parameterType(3), int(QMetaType::Double));
        QCOMPARE(QString::fromLatin1(meta.classInfo(meta.indexOfClassInfo("QML.Element")).value()), "auto");
        const QMetaProperty manager = meta.property(meta.indexOfProperty("deviceGroupManager"));
        QVERIFY(manager.isWritable() && manager.hasNotifySignal());
        QCOMPARE(manager.notifySignal().name(), QByteArray("deviceGroupManagerChanged"));
    }

    // Two groups holding one serial, a blank nickname, a serial with a
    // trailing blank, and a manager of another class.
    void phoneLists()
    {
        DeviceGroupManager manager;
        DeviceGroup *farm = firstGroup(manager);
        DeviceGroup *spare = addGroup(manager, QStringLiteral("Spare"));
        addPhone(farm, QStringLiteral("S2"))->setNickName(QStringLiteral("  "));
        addPhone(farm, QStringLiteral("S1"))->setNickName(QStringLiteral(" Alpha "));
        addPhone(spare, QStringLiteral("S2"));
        addPhone(spare, QStringLiteral("S3 "));

        KorvanZizoAutomationController controller;
        QVERIFY(controller.deviceSerials().isEmpty());
        controller.setDeviceGroupManager(&manager);
        QCOMPARE(controller.deviceSerials(), (QStringList{"S1", "S2", "S3 "}));
        QCOMPARE(controller.deviceDisplayNames(), (QStringList{"Alpha", "S2", "S3 "}));
        // The lookup compares the trimmed argument with the stored serial.
        QVERIFY(controller.installedPackagesForDevice(QStringLiteral("S3 ")).isEmpty());
        QVERIFY(controller.installedPackagesForDevice(QStringLiteral("   ")).isEmpty());

        QObject stranger;
        controller.setDeviceGroupManager(&stranger);
        QVERIFY(controller.deviceSerials().isEmpty());
        QVERIFY(controller.deviceDisplayNames().isEmpty());
        QVERIFY(controller.installedPackagesForDevice(QStringLiteral("S1")).isEmpty());
        controller.refreshInstalledPackagesForDevice(QStringLiteral("S1"));
        controller.setDeviceGroupManager(nullptr);
    }

    void installedPackagesOfAPhone()
    {
        m_adb.on({"-s", "S1", "shell", "pm", "list", "packages"}, QStringLiteral("package:com.a\npackage:com.b\n"));
        DeviceGroupManager manager;
        addPhone(firstGroup(manager), QStringLiteral("S1"));
        KorvanZizoAutomationController controller;
        controller.setDeviceGroupManager(&manager);
        QCOMPARE(controller.installedPackagesForDevice(QStringLiteral(" S1 ")), (QStringList{"com.a", "com.b"}));
    }

    void managerChangeSignals()
    {
        KorvanZizoAutomationController controller;
        QSignalSpy changed(&controller, &KorvanZizoAutomationController::deviceGroupManagerChanged);
        QObject first;
        controller.setDeviceGroupManager(&first);
        controller.setDeviceGroupManager(&first);
        QCOMPARE(changed.size(), 1);
        controller.setDeviceGroupManager(nullptr);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(controller.property("deviceGroupManager").value<QObject *>(), nullptr);
    }

    void graphViewports()
    {
        KorvanZizoAutomationController controller;
        const QVariantMap emptyLoad = controller.loadGraphViewport(QString());
        QCOMPARE(emptyLoad.value("success").toBool(), true);
        QCOMPARE(emptyLoad.value("data").toMap().value("found").toBool(), false);
        QCOMPARE(emptyLoad.value("error").toMap().value("code").toString(), QString());

        const QVariantMap emptySave = controller.saveGraphViewport(
            QString(), QVariantMap{{"centerGraphX", 1}, {"centerGraphY", 2}, {"zoomLevel", 1.5}});
        QCOMPARE(emptySave.value("success").toBool(), false);
        QCOMPARE(emptySave.value("error").toMap().value("code").toString(), "graphViewport.saveFailed");
        QCOMPARE(emptySave.value("error").toMap().value("message").toString(), "Failed to save graph viewport");

        const QString key = QStringLiteral("profile-1|main");
        const QVariantMap zero =
            controller.saveGraphViewport(key, QVariantMap{{"centerGraphX", 1}, {"centerGraphY", 2}, {"zoomLevel", 0}});
        QCOMPARE(zero.value("success").toBool(), false);
        QCOMPARE(zero.value("data").toMap().value("saved").toBool(), false);
        QCOMPARE(zero.value("error").toMap().value("code").toString(), "graphViewport.saveFailed");

        const QVariantMap saved = controller.saveGraphViewport(
            key, QVariantMap{{"centerGraphX", 1}, {"centerGraphY", 2}, {"zoomLevel", 1.5}});
        QCOMPARE(saved.value("success").toBool(), true);
        QCOMPARE(saved.value("data").toMap().value("saved").toBool(), true);
        QCOMPARE(saved.value("error").toMap().value("message").toString(), QString());
        const QVariantMap loaded = controller.loadGraphViewport(key);
        QCOMPARE(loaded.value("data").toMap().value("found").toBool(), true);
        const QVariantMap viewport = loaded.value("data").toMap().value("viewport").toMap();
        QCOMPARE(viewport.value("found").toBool(), true);
        QCOMPARE(viewport.value("centerGraphX").toDouble(), 1.0);
        QCOMPARE(viewport.value("centerGraphY").toDouble(), 2.0);
        QCOMPARE(viewport.value("zoomLevel").toDouble(), 1.5);
    }

    void agentWrite()
    {
        KorvanZizoAutomationController controller;
        // Until the agent's subsystem installs its backend, the deploy fails.
        const QVariantMap unavailable =
            controller.writeCurrentProfileToAndroidAgent(QStringLiteral("S1"), {}, QStringLiteral("/p.json"), "main");
        QCOMPARE(unavailable.value("success").toBool(), false);
        QCOMPARE(unavailable.value("errorCode").toString(), "registrationSessionFailed");
        QVERIFY(unavailable.value("errorMessage").toString().contains("not available yet"));
        QCOMPARE(unavailable.value("agentPackageName").toString(), "com.korvan.agent");

        auto agent = std::make_shared<RecordingAgent>();
        setAndroidAgentBackend(agent);
        DeviceGroupManager manager;
        Device *phone = addPhone(firstGroup(manager), QStringLiteral("S1"));
        controller.setDeviceGroupManager(&manager);

        agent->answer.errorCode = QStringLiteral("bundleInstallFailed");
        agent->answer.errorMessage = QStringLiteral("push failed");
        const QVariantMap failed = controller.writeCurrentProfileToAndroidAgent(
            QStringLiteral(" S1 "), QVariantMap{{"name", "p"}}, QStringLiteral("/p.json"), QStringLiteral("main"));
        QCOMPARE(agent->configured.size(), 1);
        QVERIFY(agent->configured.constFirst() == phone);
        QCOMPARE(agent->request.value(0), " S1 ");
        QCOMPARE(agent->request.value(2), R"({"name":"p"})");
        QCOMPARE(agent->request.value(3), "/p.json");
        QCOMPARE(agent->request.value(4), "main");
        QCOMPARE(agent->request.value(5), R"({"keyActions":[]})");
        QCOMPARE(failed.value("success").toBool(), false);
        QCOMPARE(failed.value("errorCode").toString(), "bundleInstallFailed");
        QCOMPARE(failed.value("errorMessage").toString(), "push failed");

        agent->answer = AndroidAgentDeployResult();
        agent->answer.success = true;
        agent->answer.bundleDirectory = QStringLiteral("/tmp/bundle");
        agent->answer.agentPackageName = QStringLiteral("com.korvan.agent.beta");
        const QVariantMap written =
            controller.writeCurrentProfileToAndroidAgent(QStringLiteral("S1"), {}, QStringLiteral("/p.json"), "main");
        QCOMPARE(written.value("success").toBool(), true);
        QCOMPARE(written.value("bundleDirectory").toString(), "/tmp/bundle");
        QCOMPARE(written.value("agentPackageName").toString(), "com.korvan.agent.beta");
        QCOMPARE(written.value("errorCode").toString(), QString());
        QVERIFY(!written.contains("errorMessage"));

        agent->configured.clear();
        controller.writeCurrentProfileToAndroidAgent(QStringLiteral("nope"), {}, QString(), QString());
        QVERIFY(agent->configured.isEmpty());
        QCOMPARE(agent->request.value(1), QString());
        QCOMPARE(agent->request.value(5), "{}");
    }

    // Another thread asks while controllers come and go and requested runs
    // enter and leave their tables.
    void runningQueryDuringControllerChurn()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.json"));
        ZizoTest::writeBytes(path, QJsonDocument(ZizoTest::profile(QJsonArray{ZizoTest::flow(
                                        "main", "a", QJsonArray{ZizoTest::node("a", "zizo.wait")})}))
                                        .toJson());
        std::atomic<bool> done{false};
        std::atomic<int> answers{0};
        std::unique_ptr<QThread> asker(QThread::create([&] {
            while (!done.load()) {
                KorvanZizoAutomationController::isZizoRunningOnDevice(QStringLiteral("churn-1"));
                ++answers;
            }
        }));
        asker->start();
        for (int round = 0; round < 50; ++round) {
            auto controller = std::make_unique<KorvanZizoAutomationController>();
            QSignalSpy finished(controller.get(), &KorvanZizoAutomationController::profileRunFinished);
            controller->runProfileAsync(QStringLiteral("churn-1"), path);
            QVERIFY(KorvanZizoAutomationController::isZizoRunningOnDevice(QStringLiteral("churn-1")));
            QVERIFY(!KorvanZizoAutomationController::isZizoRunningOnDevice(QStringLiteral(" churn-1")));
            if (round % 2 == 0) {
                QVERIFY(finished.wait(kWaitMs));
                QCOMPARE(finished.constFirst().constFirst().toMap().value("errorMessage").toString(),
                         "Device serial not found: churn-1");
                QVERIFY(!KorvanZizoAutomationController::isZizoRunningOnDevice(QStringLiteral("churn-1")));
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(answers.load() > 0, kWaitMs);
        done = true;
        QVERIFY(asker->wait(kWaitMs));
        QVERIFY(zizoRunThreadPool()->waitForDone(kWaitMs));
        QVERIFY(!KorvanZizoAutomationController::isZizoRunningOnDevice(QStringLiteral("churn-1")));
    }

    void runningQueryAsksTheGateFirst()
    {
        const QString serial = QStringLiteral("gate-only-1");
        bool during = false;
        runProfileOnSerial({serial}, serial, QStringLiteral("p"), [&](const QString &, const QString &) {
            during = KorvanZizoAutomationController::isZizoRunningOnDevice(serial);
            return KorvanZizoDeviceRunResult();
        });
        QVERIFY(during);
        QVERIFY(!KorvanZizoAutomationController::isZizoRunningOnDevice(serial));
    }

    void speechLanguages()
    {
        KorvanTest::SpeechScript script;
        script.locales = {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::English, QLocale::UnitedStates)};
        setSpeechPlatform(std::make_shared<KorvanTest::ScriptedSpeechPlatform>(script));
        KorvanTest::LogCapture log;
        KorvanZizoAutomationController controller;
        const QVariantList options = controller.speechLanguageOptions();
        QCOMPARE(options.size(), 2);
        QCOMPARE(options.value(0).toMap().value("value").toString(), "de-DE");
        QCOMPARE(options.value(1).toMap().value("value").toString(), "en-US");
        QCOMPARE(options, KorvanZizo::speechLanguageOptions());
        QVERIFY(log.lines().filter("automation qml speechLanguageOptions").value(0).contains("count 2"));
        setSpeechPlatform(nullptr);
    }

    // Profile, model and debug invokables answer honestly without a file or
    // a phone behind them.
    void invokablesAnswerWithoutFilesOrPhones()
    {
        KorvanZizoAutomationController controller;
        const QString absent = m_root.filePath(QStringLiteral("absent/p.json"));
        const QVariantMap loaded = controller.loadProfile(absent);
        QCOMPARE(loaded.value("success").toBool(), false);
        QCOMPARE(loaded.value("errorMessage").toString(), KorvanZizoProfileStore::loadZizoFromFile(absent).error);
        QCOMPARE(controller.deleteModel(QStringLiteral("m")).value("success").toBool(), false);
        QSignalSpy finished(&controller, &KorvanZizoAutomationController::profileRunFinished);
        controller.runZizoDebugAsync(QStringLiteral("S1"), absent, "main", {}, "step");
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.constFirst().constFirst().toMap().value("errorMessage").toString(),
                 loaded.value("errorMessage").toString());
        QSignalSpy tested(&controller, &KorvanZizoAutomationController::modelTestFinished);
        controller.testModelOnCurrentFrameAsync(QStringLiteral(" S1 "), QStringLiteral("m"), QString(), 0.5);
        QCOMPARE(tested.size(), 1);
        QCOMPARE(tested.constFirst().constFirst().toMap().value("errorMessage").toString(), "Device not found: S1");
    }

    void snapshotIdComesFirst()
    {
        KorvanZizoAutomationController controller;
        QSignalSpy snapshots(&controller, &KorvanZizoAutomationController::uiTreeSnapshotParsed);
        const QString id = controller.parseCurrentUiSnapshotAsync(QStringLiteral("x"));
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(id)
                    .hasMatch());
        QCOMPARE(snapshots.size(), 0);
        QVERIFY(snapshots.wait(kWaitMs));
        const QVariantMap answer = snapshots.constFirst().constFirst().toMap();
        QCOMPARE(answer.value("requestId").toString(), id);
        QCOMPARE(answer.value("errorMessage").toString(), "Device not found: x");
        QCOMPARE(answer.value("success").toBool(), false);
    }

    void unknownPhoneAnswersBeforeReturning()
    {
        KorvanZizoAutomationController controller;
        QSignalSpy parsed(&controller, &KorvanZizoAutomationController::uiTreeParsed);
        controller.parseCurrentUiAsync(QStringLiteral(" nope "));
        QCOMPARE(parsed.size(), 1);
        const QVariantMap answer = parsed.constFirst().constFirst().toMap();
        QCOMPARE(answer.value("success").toBool(), false);
        QCOMPARE(answer.value("deviceSerial").toString(), "nope");
        QCOMPARE(answer.value("errorMessage").toString(), "Device not found: nope");
        QCOMPARE(answer.value("frameWidth").toInt(), -1);
        QCOMPARE(answer.value("frameHeight").toInt(), -1);
        QVERIFY(answer.value("items").toList().isEmpty());
        QVERIFY(!answer.contains("requestId"));
    }

    // A phone that has not decoded a frame fails before any adb command.
    void phoneWithoutFrameRunsNoAdb()
    {
        DeviceGroupManager manager;
        addPhone(firstGroup(manager), QStringLiteral("S"));
        settle();
        m_adb.clearCalls();
        KorvanZizoAutomationController controller;
        controller.setDeviceGroupManager(&manager);
        QSignalSpy parsed(&controller, &KorvanZizoAutomationController::uiTreeParsed);
        controller.parseCurrentUiAsync(QStringLiteral(" S "));
        QCOMPARE(parsed.size(), 0);
        QVERIFY(parsed.wait(kWaitMs));
        const QVariantMap answer = parsed.constFirst().constFirst().toMap();
        QCOMPARE(answer.value("deviceSerial").toString(), "S");
        QCOMPARE(answer.value("errorMessage").toString(), "ui.parse frame size is invalid");
        QCOMPARE(answer.value("success").toBool(), false);
        for (const QStringList &call : m_adb.calls())
            QVERIFY2(!call.contains("uiautomator") && !call.contains("wm"), qPrintable(call.join(' ')));
    }

    void controllerDeletedMidParseEmitsNothing()
    {
        DeviceGroupManager manager;
        addPhone(firstGroup(manager), QStringLiteral("S"));
        int answers = 0;
        {
            KorvanZizoAutomationController controller;
            controller.setDeviceGroupManager(&manager);
            connect(&controller, &KorvanZizoAutomationController::uiTreeParsed, this, [&answers] { ++answers; });
            controller.parseCurrentUiAsync(QStringLiteral("S"));
            controller.parseCurrentUiSnapshotAsync(QStringLiteral("S"));
        }
        QVERIFY(QThreadPool::globalInstance()->waitForDone(kWaitMs));
        QCoreApplication::processEvents();
        QCOMPARE(answers, 0);
    }

private:
    FakeAdb m_adb;
    QTemporaryDir m_root;
};

KORVAN_GUI_TEST_MAIN(TestZizoAutomationController)
#include "tst_zizoautomationcontroller.moc"
