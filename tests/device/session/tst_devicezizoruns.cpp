// Zizo runs on a phone mirrored from the phone-side server stand-in, with a
// scripted run function in place of the device flow runner: refusals, the
// step and result maps, replaced runs, remembered inputs, a throwing runner,
// a flood of quick steps, the run configuration and the key-mapping trigger,
// and, last, the phone destroyed while a run goes on.

#include "automation/KorvanZizoAutomationPaths.h"
#include "automation/KorvanZizoLocalStores.h"
#include "automation/KorvanZizoProfileStore.h"
#include "device/control/Controller.h"
#include "device/session/Device.h"
#include "device/session/DeviceZizoRunFunction.h"
#include "keymapping/KeyMappingProfile.h"
#include "keymapping/KeyMappingProfileManager.h"
#include "keymapping/MappingItemType.h"
#include "keymapping/ProfileTestSupport.h"
#include "support/KorvanGuiTestMain.h"
#include "support/PhoneSession.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtTest/QSignalSpy>

#include <atomic>
#include <memory>
#include <stdexcept>

using namespace DeviceTest;
using KorvanZizo::KorvanZizoStepDetail;

namespace {

// What the scripted runner does on its pool thread.
struct Script
{
    int steps = 0;
    bool untilStopped = false;
    bool throws = false;
    std::atomic_int started{0};
    std::atomic_int finished{0};
    std::atomic_int stepsSent{0};
    std::atomic_bool sawStop{false};
};

Script *g_script = nullptr;

// Profile ids of the stable form the profile store keeps.
const QString kDailyId = QStringLiteral("profile_0a0a0a0a_0000_4000_8000_000000000001");
const QString kConfigId = QStringLiteral("profile_0a0a0a0a_0000_4000_8000_000000000002");
const QString kNamedId = QStringLiteral("profile_0a0a0a0a_0000_4000_8000_000000000003");
const QString kNamelessId = QStringLiteral("profile_0a0a0a0a_0000_4000_8000_000000000004");
const QString kGoneId = QStringLiteral("profile_0a0a0a0a_0000_4000_8000_000000000009");

KorvanZizoStepDetail stepNamed(int i)
{
    KorvanZizoStepDetail s;
    s.nodeId = QStringLiteral("n%1").arg(i);
    s.nodeName = QStringLiteral("Node %1").arg(i);
    s.nodeType = QStringLiteral("vision.match");
    s.success = true;
    s.searchRect = QRect(QPoint(10, 20), QPoint(10, 29)); // equal left and right edges
    s.ocrResults.append({QStringLiteral("OK"), 0.9, QRect(QPoint(5, 5), QPoint(5, 8)), QPoint(5, 6)});
    return s;
}

DeviceZizoRunOutcome scriptedRun(Device *, const QString &, const QJsonObject &, const std::function<bool()> &stop,
                                 const std::function<void(const KorvanZizoStepDetail &)> &stepFinished)
{
    Script &script = *g_script;
    ++script.started;
    DeviceZizoRunOutcome run;
    if (script.throws) {
        ++script.finished;
        throw std::runtime_error("engine exploded");
    }
    int i = 0;
    while (script.untilStopped ? !stop() : i < script.steps) {
        const KorvanZizoStepDetail step = stepNamed(i);
        stepFinished(step);
        ++script.stepsSent;
        if (i < 3) {
            KorvanZizo::appendStepDetail(run.outcome, step);
            KorvanZizo::appendExecutedNode(run.outcome, step.nodeId);
        }
        ++i;
        if (script.untilStopped)
            QThread::msleep(2);
    }
    script.sawStop = stop();
    run.success = !script.sawStop;
    run.outcome.success = run.success;
    run.outcome.stopped = script.sawStop;
    run.outcome.completedNodeCount = i;
    run.outcome.failedNodeId = QStringLiteral("n1");
    run.outcome.nodeOutputs.insert(QStringLiteral("n0"), {QStringLiteral("n0"), 2, QJsonObject{{"x", 1}}, "none", {}});
    ++script.finished;
    return run;
}

void writeJson(const QString &path, const QJsonObject &object)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(object).toJson());
}

QJsonObject profileWithInputs(const QString &id, const QJsonObject &declarations, const QString &name = "Daily")
{
    const QJsonObject input{{"id", "in"}, {"name", "IN"}, {"type", "zizo.input"},
                            {"params", QJsonObject{{"inputs", declarations}}}, {"transitions", QJsonObject{{"success", "end"}}}};
    const QJsonObject end{{"id", "end"}, {"name", "END"}, {"type", "zizo.return"}, {"params", QJsonObject{}}};
    QJsonObject profile{{"version", 2}, {"transitionSemanticsVersion", 2},
                        {"flows", QJsonArray{QJsonObject{{"id", "main"}, {"name", "Main flow"}, {"startNodeId", "in"},
                                                         {"nodes", QJsonArray{input, end}}}}}};
    if (!id.isEmpty())
        profile.insert("id", id);
    if (!name.isEmpty())
        profile.insert("name", name);
    return profile;
}

} // namespace

class TestDeviceZizoRuns : public QObject
{
    Q_OBJECT

    std::unique_ptr<PhoneSession> m_session;
    std::unique_ptr<Script> m_script;
    QTemporaryDir m_dir;
    QString m_profile;

    Device &device() { return m_session->device; }
    bool idle()
    {
        return QTest::qWaitFor([this] { return !device().automationRunning(); }, kWaitMs)
               && deviceZizoRunPool()->waitForDone(kWaitMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        installDeviceZizoRunFunction(scriptedRun);
        m_session = std::make_unique<PhoneSession>();
        QVERIFY(m_session->mirror());
        m_profile = m_dir.filePath("daily.json");
        const auto written = KorvanZizo::KorvanZizoProfileStore::writeZizoToFile(
            m_profile, profileWithInputs(kDailyId, {}));
        QVERIFY2(written.ok, qPrintable(written.error));
    }

    void init()
    {
        m_script = std::make_unique<Script>();
        g_script = m_script.get();
    }

    void cleanup()
    {
        if (m_session) {
            device().stopCurrentAutomationProfile("test");
            QVERIFY(idle());
        }
        QVERIFY(deviceZizoRunPool()->waitForDone(kWaitMs));
        QCoreApplication::processEvents();
    }

    void cleanupTestCase()
    {
        m_session.reset();
        QVERIFY(deviceZizoRunPool()->waitForDone(kWaitMs));
        installDeviceZizoRunFunction({});
        settleDeviceWork();
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("blank path") << QStringLiteral("   ");
        QTest::newRow("a folder") << QStringLiteral("<dir>");
        QTest::newRow("a missing file") << QStringLiteral("<dir>/gone.json");
    }
    void refusals()
    {
        QFETCH(QString, path);
        path.replace("<dir>", m_dir.path());
        device().setCurrentAutomationProfile(path, "P");
        QSignalSpy running(&device(), &Device::automationRunningChanged);
        QSignalSpy finished(&device(), &Device::automationRunFinished);
        QVERIFY(!device().runCurrentAutomationProfile());
        QCOMPARE(running.count(), 0);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(m_script->started.load(), 0);
    }

    void refusedWithoutAController()
    {
        Device lone(nullptr, nullptr, QStringLiteral("LONE0001"));
        lone.setCurrentAutomationProfile(m_profile, "P");
        QSignalSpy running(&lone, &Device::automationRunningChanged);
        QVERIFY(!lone.runCurrentAutomationProfile());
        QCOMPARE(running.count(), 0);
    }

    void stepsThenResult()
    {
        QObject scope; // the connections below end with the test
        m_script->steps = 5;
        device().setCurrentAutomationProfile(m_profile, "Daily");
        QSignalSpy running(&device(), &Device::automationRunningChanged);
        QList<QVariantMap> details;
        QVariantMap result;
        int stepsAtFinish = -1;
        connect(&device(), &Device::automationRunNodeFinished, &scope,
                [&details](const QVariantMap &d) { details << d; });
        connect(&device(), &Device::automationRunFinished, &scope, [&](const QVariantMap &r) {
            result = r;
            stepsAtFinish = int(details.size());
        });
        QVERIFY(device().runCurrentAutomationProfileWithInputs({{"count", 3}}));
        QVERIFY(device().property("automationRunning").toBool());
        QCOMPARE(running.count(), 1);
        QVERIFY(idle());
        QTRY_VERIFY_WITH_TIMEOUT(!result.isEmpty(), kWaitMs);
        QCOMPARE(running.count(), 2);
        QCOMPARE(stepsAtFinish, 5);
        for (int i = 0; i < details.size(); ++i) {
            const QVariantMap &d = details.at(i);
            QCOMPARE(d["nodeId"].toString(), QStringLiteral("n%1").arg(i));
            QCOMPARE(d["stepId"], d["nodeId"]);
            QCOMPARE(d["stepName"], d["nodeName"]);
            QCOMPARE(d["stepType"], d["nodeType"]);
            QCOMPARE(d["deviceSerial"].toString(), QLatin1String(kSerial));
            QCOMPARE(d["profilePath"].toString(), m_profile);
            QCOMPARE(d["searchRectWidth"].toInt(), 1);
            QCOMPARE(d["searchRectHeight"].toInt(), 10);
            QCOMPARE(d["ocrResults"].toList().at(0).toMap()["textRectWidth"].toInt(), 1);
        }
        QCOMPARE(result["success"].toBool(), true);
        QCOMPARE(result["deviceFound"].toBool(), true);
        QCOMPARE(result["deviceSerial"].toString(), QLatin1String(kSerial));
        QCOMPARE(result["profilePath"].toString(), m_profile);
        const QList<std::pair<const char *, const char *>> twins{{"completedNodeCount", "completedStepCount"},
                                                                  {"failedNodeId", "failedStepId"},
                                                                  {"executedNodes", "executedSteps"},
                                                                  {"nodeDetails", "stepDetails"},
                                                                  {"nodeOutputs", "stepOutputs"}};
        for (const auto &[node, step] : twins) {
            QVERIFY2(result.contains(node) && result.contains(step), node);
            QCOMPARE(result[step], result[node]);
        }
        QCOMPARE(result["completedNodeCount"].toInt(), 5);
        QCOMPARE(result["executedNodes"].toStringList(), (QStringList{"n0", "n1", "n2"}));
        QVERIFY(!result["nodeDetails"].toList().at(0).toMap().contains("deviceSerial"));
        QCOMPARE(result["nodeOutputs"].toMap()["n0"].toMap()["status"].toString(), QStringLiteral("noResult"));
        QCOMPARE(result["nodeOutputs"].toMap()["n0"].toMap()["data"].toMap()["x"].toInt(), 1);
    }

    // A second start replaces the first: the old run is told to stop and only
    // the new run's result is emitted.
    void secondStartReplacesTheFirst()
    {
        m_script->untilStopped = true;
        device().setCurrentAutomationProfile(m_profile, "Daily");
        QSignalSpy running(&device(), &Device::automationRunningChanged);
        QSignalSpy finished(&device(), &Device::automationRunFinished);
        QVERIFY(device().runCurrentAutomationProfile());
        QTRY_COMPARE_WITH_TIMEOUT(m_script->started.load(), 1, kWaitMs);
        QVERIFY(device().runCurrentAutomationProfile());
        QCOMPARE(running.count(), 1);
        // The first run saw its flag and ended; its result is not emitted.
        QTRY_COMPARE_WITH_TIMEOUT(m_script->finished.load(), 1, kWaitMs);
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 0);
        QVERIFY(device().automationRunning());
        device().stopCurrentAutomationProfile("test");
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs);
        QCOMPARE(finished.at(0).at(0).toMap()["stopped"].toBool(), true);
        QCOMPARE(running.count(), 2);
    }

    void inputsRememberedOnlyForProfilesWithAnId()
    {
        m_script->steps = 0;
        device().setCurrentAutomationProfile(m_profile, "Daily");
        QVERIFY(device().runCurrentAutomationProfileWithInputs({{"city", "Oslo"}, {"n", 2}}));
        QVERIFY(idle());
        const QString group = QStringLiteral("devices/%1/profiles/%2")
                                  .arg(KorvanZizo::sha256Hex(QLatin1String(kSerial)),
                                       KorvanZizo::sha256Hex(kDailyId));
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Korvan-Veviv"),
                        QStringLiteral("KorvanZizoRuntimeInputs"));
        store.beginGroup(group);
        QCOMPARE(store.value("profileId").toString(), kDailyId);
        QCOMPARE(QJsonDocument::fromJson(store.value("inputsJson").toByteArray()).object(),
                 (QJsonObject{{"city", "Oslo"}, {"n", 2}}));
        store.endGroup();

        // A file that does not load as a profile runs (the runner tells the
        // outcome) and remembers nothing.
        const QString broken = m_dir.filePath("broken.json");
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
        file.close();
        const QStringList before = store.allKeys();
        device().setCurrentAutomationProfile(broken, "Broken");
        QVERIFY(device().runCurrentAutomationProfileWithInputs({{"x", 1}}));
        QVERIFY(idle());
        store.sync();
        QCOMPARE(store.allKeys(), before);
    }

    void throwingRunnerFailsTheRun()
    {
        m_script->throws = true;
        device().setCurrentAutomationProfile(m_profile, "Daily");
        QSignalSpy finished(&device(), &Device::automationRunFinished);
        QVERIFY(device().runCurrentAutomationProfile());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs);
        const QVariantMap result = finished.at(0).at(0).toMap();
        QCOMPARE(result["success"].toBool(), false);
        QCOMPARE(result["errorMessage"].toString(), QStringLiteral("engine exploded"));
        QVERIFY(!device().automationRunning());
    }

    // A flood of quick steps: at most a bounded number wait for the phone's
    // thread, and every one arrives, in order, before the result.
    void quickStepsStayBounded()
    {
        QObject scope; // the connections below end with the test
        // Far past the bound; a few seconds on an idle machine, and within the
        // limit when the whole suite loads it.
        constexpr int kSteps = 40000;
        m_script->steps = kSteps;
        device().setCurrentAutomationProfile(m_profile, "Daily");
        int received = 0;
        int outOfOrder = 0;
        int maxBacklog = 0;
        int atFinish = -1;
        connect(&device(), &Device::automationRunNodeFinished, &scope, [&](const QVariantMap &d) {
            if (d["nodeId"].toString() != QStringLiteral("n%1").arg(received))
                ++outOfOrder;
            ++received;
            maxBacklog = std::max(maxBacklog, m_script->stepsSent.load() - received);
        });
        connect(&device(), &Device::automationRunFinished, &scope, [&](const QVariantMap &) { atFinish = received; });
        QVERIFY(device().runCurrentAutomationProfile());
        QVERIFY(QTest::qWaitFor([&] { return atFinish >= 0; }, KorvanTest::scaledMs(120000)));
        QCOMPARE(atFinish, kSteps);
        QCOMPARE(outOfOrder, 0);
        QVERIFY2(maxBacklog <= 257, qPrintable(QString::number(maxBacklog)));
    }

    void runConfiguration_data()
    {
        QTest::addColumn<QByteArray>("declarations");
        QTest::addColumn<QByteArray>("remembered");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QByteArray>("inputs"); // expected list, JSON
        QTest::addColumn<QString>("error");

        QTest::newRow("no declarations") << QByteArray("{}") << QByteArray("{}") << true << QByteArray("[]") << "";
        QTest::newRow("defaults of a bare declaration")
            << QByteArray(R"({"a": {}})") << QByteArray("{}") << true
            << QByteArray(R"([{"name": "a", "valueType": "any", "required": true, "hasDefault": false, "hasRememberedValue": false}])")
            << "";
        QTest::newRow("a null default is a default")
            << QByteArray(R"({"a": {"valueType": "string", "required": false, "default": null}})") << QByteArray("{}")
            << true
            << QByteArray(R"([{"name": "a", "valueType": "string", "required": false, "hasDefault": true, "defaultValue": null, "hasRememberedValue": false}])")
            << "";
        QTest::newRow("remembered values of the right type only")
            << QByteArray(R"({"n": {"valueType": "number"}, "s": {"valueType": "any"}})")
            << QByteArray(R"({"n": "seven", "s": null})") << true
            << QByteArray(R"([{"name": "n", "valueType": "number", "required": true, "hasDefault": false, "hasRememberedValue": false},
                              {"name": "s", "valueType": "any", "required": true, "hasDefault": false, "hasRememberedValue": true, "rememberedValue": null}])")
            << "";
        QTest::newRow("a declaration that is not an object")
            << QByteArray(R"({"a": {}, "b": 5})") << QByteArray("{}") << false << QByteArray("[]")
            << "zizo.input declaration must be an object: b";
    }
    void runConfiguration()
    {
        QFETCH(QByteArray, declarations);
        QFETCH(QByteArray, remembered);
        QFETCH(bool, success);
        QFETCH(QByteArray, inputs);
        QFETCH(QString, error);
        const QString path = m_dir.filePath("config.json");
        writeJson(path, profileWithInputs(kConfigId, QJsonDocument::fromJson(declarations).object()));
        QVERIFY(KorvanZizo::saveStoredRuntimeInputs(QLatin1String(kSerial), kConfigId,
                                                    QJsonDocument::fromJson(remembered).object()));
        device().setCurrentAutomationProfile(path, " Config ");
        const QVariantMap config = device().currentAutomationRunConfiguration();
        QCOMPARE(config["errorMessage"].toString(), error);
        QCOMPARE(config["success"].toBool(), success);
        QCOMPARE(config["profilePath"].toString(), path);
        QCOMPARE(config["profileName"].toString(), QStringLiteral("Config"));
        QCOMPARE(QJsonArray::fromVariantList(config["inputs"].toList()), QJsonDocument::fromJson(inputs).array());
        QCOMPARE(config.contains("zizoId"), success);
        if (success) {
            QCOMPARE(config["zizoName"].toString(), QStringLiteral("Main flow"));
            QVERIFY(!config["zizoId"].toString().isEmpty());
        }
    }

    void runConfigurationWithoutAProfile()
    {
        device().setCurrentAutomationProfile(QString(), QString());
        const QVariantMap config = device().currentAutomationRunConfiguration();
        QCOMPARE(config["success"].toBool(), false);
        QCOMPARE(config["errorMessage"].toString(), QStringLiteral("Automation profile is not selected"));
        QCOMPARE(config["inputs"].toList(), QVariantList());
    }

    void profileByReference()
    {
        QObject scope; // the connections below end with the test
        const QString folder = KorvanZizo::automationProfilesDirectoryPath();
        writeJson(folder + "/10-named.json", profileWithInputs(kNamedId, {}, "Named"));
        writeJson(folder + "/20-nameless.json", profileWithInputs(kNamelessId, {}, QString()));
        QSignalSpy messages(&device(), &Device::deviceMessage);
        QSignalSpy requested(&device(), &Device::automationProfileRunRequested);
        QSignalSpy selected(&device(), &Device::currentAutomationProfileChanged);

        QVERIFY(!device().requestAutomationProfileByReference("  ", "x", false));
        QCOMPARE(messages.last(), (QList<QVariant>{"Korvan Zizo Profile Missing", "error", 5000}));
        QVERIFY(!device().requestAutomationProfileByReference(kGoneId, "x", false));
        QCOMPARE(messages.last(), (QList<QVariant>{"Korvan Zizo Profile Not Found", "error", 5000}));
        QCOMPARE(requested.count(), 0);

        // Found: selected first, then the run is asked for.
        int selectedAtRequest = -1;
        connect(&device(), &Device::automationProfileRunRequested, &scope,
                [&] { selectedAtRequest = int(selected.count()); });
        QVERIFY(device().requestAutomationProfileByReference(QStringLiteral(" ") + kNamedId + " ", "Mapping name", false));
        QCOMPARE(requested.count(), 1);
        QVERIFY(selectedAtRequest >= 1);
        QCOMPARE(QFileInfo(device().currentAutomationProfilePath()).fileName(), QStringLiteral("10-named.json"));
        QCOMPARE(device().currentAutomationProfileName(), QStringLiteral("Named"));
        QVERIFY(device().requestAutomationProfileByReference(kNamelessId, " Mapping name ", false));
        QCOMPARE(device().currentAutomationProfileName(), QStringLiteral("Mapping name"));

        // While a run goes on: it is asked to stop, the selection stays.
        m_script->untilStopped = true;
        QVERIFY(device().runCurrentAutomationProfile());
        QTRY_COMPARE_WITH_TIMEOUT(m_script->started.load(), 1, kWaitMs);
        const QString path = device().currentAutomationProfilePath();
        QVERIFY(device().requestAutomationProfileByReference(kNamedId, "", true));
        QVERIFY(device().automationRunning());
        QVERIFY(!m_script->sawStop.load());
        // A run-Zizo key of a real key-mapping profile, through the Controller's key path.
        KeyMappingProfileManager *profiles = KeyMappingProfileManager::instance();
        QVERIFY(profiles->addProfile("ZK"));
        KeyMappingProfile *km = profiles->getProfile("ZK");
        MappingItem item = keyItem(Qt::Key_3, MIT_RUN_ZIZO_PROFILE);
        item.zizoProfileId = kNamedId;
        item.zizoProfileName = "Named";
        km->layerList()[0].mappings = {item};
        device().setCurrentKeyMappingProfile(km);
        device().controller()->handleKeyEvent(6, Qt::Key_3, 0, "3", false);
        device().controller()->handleKeyEvent(7, Qt::Key_3, 0, "3", false);
        device().setCurrentKeyMappingProfile(nullptr);
        QVERIFY(profiles->removeProfile("ZK"));
        QVERIFY(idle());
        QVERIFY(m_script->sawStop.load());
        QCOMPARE(device().currentAutomationProfilePath(), path);
        QCOMPARE(requested.count(), 2);
    }

    // Last: the phone is destroyed while its run goes on. The run is told to
    // stop, never reaches the phone again, and nothing is emitted.
    void destroyedPhoneEndsTheRun()
    {
        QObject scope; // the connections below end with the test
        m_script->untilStopped = true;
        device().setCurrentAutomationProfile(m_profile, "Daily");
        int signals = 0;
        connect(&device(), &Device::automationRunNodeFinished, &scope, [&signals] { ++signals; });
        connect(&device(), &Device::automationRunFinished, &scope, [&signals] { ++signals; });
        QVERIFY(device().runCurrentAutomationProfile());
        QTRY_VERIFY_WITH_TIMEOUT(m_script->stepsSent.load() >= 5, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(signals >= 1, kWaitMs);
        const int before = signals;
        m_session.reset();
        QVERIFY(deviceZizoRunPool()->waitForDone(kWaitMs));
        QVERIFY(m_script->sawStop.load());
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(signals, before);
    }
};

KORVAN_GUI_TEST_MAIN(TestDeviceZizoRuns)
#include "tst_devicezizoruns.moc"
