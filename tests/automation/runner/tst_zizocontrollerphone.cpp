// The controller's work on a mirrored stand-in phone (the fake adb and the
// phone-side server stand-in sending real H.264): frame captures and a
// template cut from one, a detection model tried on the current frame with
// its early refusals, and a debug run stepped through on the phone.

#include "ControllerTestSupport.h"
#include "ScriptedDeviceRun.h"

#include "automation/KorvanZizoAutomationPaths.h"
#include "automation/KorvanZizoRunPool.h"
#include "automation/runner/KorvanZizoAutomationController.h"
#include "support/KorvanGuiTestMain.h"
#include "support/PhoneSession.h"

#include "../ZizoTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>

using namespace KorvanZizo;

namespace {

QString serial()
{
    return QString::fromLatin1(DeviceTest::kSerial);
}

QString generatedModel(const QString &name)
{
    return QStringLiteral(KORVAN_DETECTION_MODELS) + "/" + name;
}

// One box of class "coin" at score 0.9 whatever the frame shows.
void addPackage(const QString &id, const QString &modelFile)
{
    const QString folder = automationModelsDirectoryPath() + "/" + id;
    QDir().mkpath(folder);
    QFile::copy(generatedModel(modelFile), folder + "/model.onnx");
    ZizoTest::writeBytes(folder + "/config.json",
                         QJsonDocument(QJsonObject{{"id2label", QJsonObject{{"0", "coin"}, {"1", "gem"}}}}).toJson());
}

} // namespace

class TestZizoControllerPhone : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        ControllerTest::prepareEnvironment(m_adb, m_root);
        DeviceTest::addPackageList(m_adb);
        DeviceTest::addDeviceList(m_adb);
        QVERIFY2(QFileInfo::exists(generatedModel("models.stamp")), KORVAN_DETECTION_MODELS);
        m_manager = std::make_unique<DeviceGroupManager>();
        DeviceGroup *group = ControllerTest::firstGroup(*m_manager);
        m_phone = ControllerTest::addPhone(group, serial());
        m_idle = ControllerTest::addPhone(group, QStringLiteral("IDLE01"));
        m_phone->startScrcpySession();
        QVERIFY(QTest::qWaitFor([this] { return !m_phone->latestFrameImage().isNull(); }, ControllerTest::kWaitMs));
        addPackage("coins", "post_box.onnx");
        addPackage("broken", "post_box.onnx");
        QFile::remove(automationModelsDirectoryPath() + "/broken/model.onnx");
    }
    void init()
    {
        m_controller = std::make_unique<KorvanZizoAutomationController>();
        m_controller->setDeviceGroupManager(m_manager.get());
        QDir(automationCapturesDirectoryPath()).removeRecursively();
    }
    void cleanup()
    {
        m_controller.reset();
        QVERIFY(zizoRunThreadPool()->waitForDone(ControllerTest::kWaitMs));
        QThreadPool::globalInstance()->waitForDone(ControllerTest::kWaitMs);
        QCoreApplication::processEvents();
        setKorvanZizoDeviceRun(nullptr);
    }
    void cleanupTestCase()
    {
        m_phone->stopScrcpySession();
        m_manager.reset();
        ControllerTest::settle();
    }

    // The capture holds the phone's frame at its own size under a name made
    // of the serial and the UTC time; a template cut from it is listed.
    void captureAndCutATemplate()
    {
        const QVariantMap captured = m_controller->captureCurrentFrameForTemplate(serial() + ' ');
        QVERIFY2(captured.value("success").toBool(), qPrintable(captured.value("errorMessage").toString()));
        const QString path = captured.value("framePath").toString();
        QVERIFY2(QRegularExpression("^frame_R58M30ABCDE_\\d{8}_\\d{6}_\\d{3}\\.png$")
                     .match(QFileInfo(path).fileName())
                     .hasMatch(),
                 qPrintable(path));
        QCOMPARE(QFileInfo(path).absolutePath(), automationCapturesDirectoryPath());
        QCOMPARE(captured.value("frameUrl").toString(), QUrl::fromLocalFile(path).toString());
        const QImage frame(path);
        QCOMPARE(frame.size(), m_phone->latestFrameImage().size());
        QCOMPARE(captured.value("frameWidth").toInt(), frame.width());
        QCOMPARE(captured.value("frameHeight").toInt(), frame.height());

        const QVariantMap made = m_controller->createTemplateAssetFromCapturedFrame(
            serial(), path, QRectF(0.25, 0.25, 0.5, 0.5), QStringLiteral("centre"));
        QVERIFY2(made.value("success").toBool(), qPrintable(made.value("errorMessage").toString()));
        QCOMPARE(made.value("sourceFrameWidth").toInt(), frame.width());
        QCOMPARE(QImage(made.value("templatePath").toString()).convertToFormat(QImage::Format_RGB32),
                 frame.copy(frame.width() / 4, frame.height() / 4, frame.width() / 2, frame.height() / 2)
                     .convertToFormat(QImage::Format_RGB32));
        const QVariantList listed = m_controller->templateAssets();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.constFirst().toMap().value("templateName").toString(), "centre");

        QVERIFY(m_controller->clearTemporaryCapturedFrames().value("success").toBool());
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(QFileInfo::exists(made.value("templatePath").toString()));
    }

    void modelTestOnTheCurrentFrame_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<double>("minScore");
        QTest::addColumn<double>("usedScore");
        QTest::addColumn<bool>("detected");
        QTest::addColumn<int>("candidates");
        QTest::newRow("all classes") << "   " << 0.5 << 0.5 << true << 1;
        QTest::newRow("above one") << "" << 1.5 << 1.0 << false << 1;
        QTest::newRow("class filter") << " coin " << -0.2 << 0.0 << true << 1;
        QTest::newRow("other class") << "gem" << 0.25 << 0.25 << false << 0;
    }
    void modelTestOnTheCurrentFrame()
    {
        QFETCH(QString, className);
        QFETCH(double, minScore);
        QFETCH(double, usedScore);
        QFETCH(bool, detected);
        QFETCH(int, candidates);
        QSignalSpy finished(m_controller.get(), &KorvanZizoAutomationController::modelTestFinished);
        m_controller->testModelOnCurrentFrameAsync(' ' + serial(), " coins ", className, minScore);
        QCOMPARE(finished.size(), 0);
        QVERIFY(finished.wait(ControllerTest::kWaitMs));
        const QVariantMap result = finished.constFirst().constFirst().toMap();
        QVERIFY2(result.value("success").toBool(), qPrintable(result.value("errorMessage").toString()));
        QCOMPARE(result.value("deviceSerial").toString(), serial());
        QCOMPARE(result.value("modelId").toString(), "coins");
        QCOMPARE(result.value("minScore").toDouble(), usedScore);
        QCOMPARE(result.value("detected").toBool(), detected);
        QCOMPARE(result.value("candidateCount").toLongLong(), candidates);
        QCOMPARE(result.value("frameWidth").toInt(), m_phone->latestFrameImage().size().width());
        QCOMPARE(result.value("frameHeight").toInt(), m_phone->latestFrameImage().size().height());
        const QString framePath = result.value("framePath").toString();
        QVERIFY2(QFileInfo(framePath).fileName().startsWith("model_test_R58M30ABCDE_"), qPrintable(framePath));
        QCOMPARE(QImage(framePath).size(), m_phone->latestFrameImage().size());
        if (candidates > 0) {
            const QVariantMap item = result.value("items").toList().constFirst().toMap();
            QCOMPARE(item.value("className").toString(), "coin");
            QVERIFY(qAbs(item.value("score").toDouble() - 0.9) < 1e-3);
            QCOMPARE(result.value("best").toMap().isEmpty(), !detected);
            QCOMPARE(result.value("belowThresholdBestScore").toDouble() >= 0, !detected);
        }
    }

    // Each refusal answers before the call returns, with no frame saved.
    void modelTestRefusals_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown phone") << " X " << "coins" << "Device not found: X";
        QTest::newRow("unknown model") << serial() << " nope " << "Model not found: nope";
        QTest::newRow("blank model") << serial() << " " << "Model not found: ";
        QTest::newRow("model ids are exact") << serial() << "Coins" << "Model not found: Coins";
        QTest::newRow("phone not mirroring") << "IDLE01" << "coins" << "Current mirror frame is empty";
    }
    void modelTestRefusals()
    {
        QFETCH(QString, phone);
        QFETCH(QString, model);
        QFETCH(QString, error);
        QSignalSpy finished(m_controller.get(), &KorvanZizoAutomationController::modelTestFinished);
        m_controller->testModelOnCurrentFrameAsync(phone, model, QString(), 0.5);
        QCOMPARE(finished.size(), 1);
        const QVariantMap result = finished.constFirst().constFirst().toMap();
        QCOMPARE(result,
                 (QVariantMap{{"success", false},
                              {"errorMessage", error},
                              {"deviceSerial", phone.trimmed()},
                              {"modelId", model.trimmed()},
                              {"detected", false},
                              {"best", QVariantMap()},
                              {"items", QVariantList()},
                              {"candidateCount", qint64(0)},
                              {"belowThresholdBestScore", -1.0}}));
        QVERIFY(!QFileInfo::exists(automationCapturesDirectoryPath()));
    }

    void incompatibleModelIsRefusedAtOnce()
    {
        QSignalSpy finished(m_controller.get(), &KorvanZizoAutomationController::modelTestFinished);
        m_controller->testModelOnCurrentFrameAsync(serial(), "broken", QString(), 0.5);
        QCOMPARE(finished.size(), 1);
        const QVariantMap result = finished.constFirst().constFirst().toMap();
        QCOMPARE(result.value("errorMessage").toString(),
                 m_controller->modelAssets().value(0).toMap().value("compatibilityError").toString());
        QVERIFY(!result.value("errorMessage").toString().isEmpty());
        QVERIFY(!QFileInfo::exists(automationCapturesDirectoryPath()));
    }

    // A debug run on the mirrored phone, stepped node by node.
    void debugRunSteppedOnThePhone()
    {
        auto deviceRun = std::make_shared<ZizoTest::ScriptedDeviceRun>();
        setKorvanZizoDeviceRun(deviceRun);
        using namespace ZizoTest;
        const QString path = m_root.filePath("phone-debug.json");
        writeBytes(path, QJsonDocument(profile(QJsonArray{flow(
                                           "main", "a",
                                           QJsonArray{node("a", "zizo.wait", {{"success", "b"}}, {{"durationMs", 0}}),
                                                      node("b", "zizo.wait", {}, {{"durationMs", 0}})})}))
                             .toJson());
        QStringList phases;
        connect(m_controller.get(), &KorvanZizoAutomationController::zizoDebugNodeStateChanged, this,
                [&phases](const QVariantMap &state) {
                    phases << state.value("nodeId").toString() + ':' + state.value("phase").toString();
                });
        QSignalSpy finished(m_controller.get(), &KorvanZizoAutomationController::profileRunFinished);
        m_controller->runZizoDebugAsync(serial(), path, "main", {}, "step");
        for (const QString &waiting : {QStringLiteral("a:waiting"), QStringLiteral("b:waiting")}) {
            QVERIFY2(QTest::qWaitFor([&] { return phases.contains(waiting); }, ControllerTest::kWaitMs),
                     qPrintable(waiting));
            m_controller->stepZizoDebug(serial());
        }
        QVERIFY(finished.wait(ControllerTest::kWaitMs));
        QVERIFY(finished.constFirst().constFirst().toMap().value("success").toBool());
        QCOMPARE(phases, (QStringList{"a:waiting", "a:running", "a:succeeded", "b:waiting", "b:running",
                                      "b:succeeded"}));
        QCOMPARE(deviceRun->devices().size(), 1);
        QVERIFY(deviceRun->devices().constFirst() == m_phone);
    }

private:
    FakeAdb m_adb;
    QTemporaryDir m_root;
    FakeScrcpyPhone m_standIn{m_adb, serial()};
    std::unique_ptr<DeviceGroupManager> m_manager;
    Device *m_phone = nullptr;
    Device *m_idle = nullptr;
    std::unique_ptr<KorvanZizoAutomationController> m_controller;
};

KORVAN_GUI_TEST_MAIN(TestZizoControllerPhone)
#include "tst_zizocontrollerphone.moc"
