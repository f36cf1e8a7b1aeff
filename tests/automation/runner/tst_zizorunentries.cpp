// The run entries and the by-serial gate: refusals by table with every
// service callback counted, real runs of engine nodes, the active-run table
// under overlapping runs, and a runner function that throws.

#include "automation/runner/KorvanZizoRunEntries.h"
#include "automation/runner/KorvanZizoSerialRunGate.h"
#include "support/KorvanTestMain.h"
#include "support/SlowMachine.h"

#include "../ZizoTestSupport.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSemaphore>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <atomic>
#include <stdexcept>

using namespace KorvanZizo;

namespace {

// Every service of a run, each counting its calls.
struct CountedServices
{
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    QJsonObject seenSettings;
    bool settingsAnswer = true;

    KorvanZizoRunServices services()
    {
        const auto count = calls;
        KorvanZizoRunServices s;
        s.templateMatch = [count](const QString &, double, const QRectF &, VisionTemplateMatchMode) {
            ++*count;
            return KorvanZizoTemplateMatchResult();
        };
        s.actionExecute = [count](const KorvanZizoActionRequest &) {
            ++*count;
            return KorvanZizoActionResult();
        };
        s.stopRequested = [count] {
            ++*count;
            return false;
        };
        s.stepFinished = [count](const KorvanZizoStepDetail &) { ++*count; };
        s.uiParse = [count] {
            ++*count;
            return KorvanZizoUiParseResult();
        };
        s.beforeNode = [count](const KorvanZizoDebugNodeLocation &, QDeadlineTimer) {
            ++*count;
            return true;
        };
        s.nodeEntered = [count](const KorvanZizoDebugNodeLocation &) { ++*count; };
        s.settingsCheck = [this](const QJsonObject &settings, QString *error) {
            seenSettings = settings;
            if (!settingsAnswer)
                *error = QStringLiteral("settings.navigation.targetIsolation.attempts is invalid");
            return settingsAnswer;
        };
        return s;
    }
};

QJsonObject twoWaits()
{
    using namespace ZizoTest;
    return profile(QJsonArray{flow("main", "a",
                                   QJsonArray{node("a", "zizo.wait", {{"success", "b"}}, {{"durationMs", 0}}),
                                              node("b", "zizo.wait", {}, {{"durationMs", 0}})})},
                   2, QJsonObject{{"navigation", QJsonObject{{"targetIsolation", QJsonObject{{"enabled", true}}}}}});
}

QString writeProfile(const QTemporaryDir &dir, const QJsonObject &profile)
{
    const QString path = dir.filePath(QStringLiteral("profile.json"));
    ZizoTest::writeBytes(path, QJsonDocument(profile).toJson());
    return path;
}

// A runner function that answers success after recording its arguments.
struct RecordingRunner
{
    QStringList arguments;
    KorvanZizoFlowRunnerFunction flow()
    {
        return [this](const QString &serial, const QString &path, const QString &zizoId, const QJsonObject &inputs) {
            arguments = {serial, path, zizoId, QString::fromUtf8(QJsonDocument(inputs).toJson(QJsonDocument::Compact))};
            KorvanZizoDeviceRunResult result;
            result.success = true;
            return result;
        };
    }
};

} // namespace

class TestZizoRunEntries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusedEntriesCallNothing_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("expectedError");
        QTest::newRow("missing file") << "file" << "";
        QTest::newRow("in-memory flows object") << "object" << "Zizo profile must contain a flows array";
        QTest::newRow("settings refused") << "settings" << "settings.navigation.targetIsolation.attempts is invalid";
    }
    void refusedEntriesCallNothing()
    {
        QFETCH(QString, entry);
        QFETCH(QString, expectedError);
        QTemporaryDir dir;
        CountedServices counted;
        KorvanZizoDeviceRunResult result;
        QString label;
        if (entry == QLatin1String("file")) {
            label = dir.filePath(QStringLiteral("absent.json"));
            result = runProfileWithServices(label, {}, counted.services());
            expectedError = KorvanZizoProfileStore::loadZizoFromFile(label).error;
            QVERIFY(!expectedError.isEmpty());
        } else if (entry == QLatin1String("object")) {
            label = QStringLiteral("(preview)");
            QJsonObject profile = twoWaits();
            profile.insert(QStringLiteral("flows"), QJsonObject{{"main", 1}});
            result = runProfileObjectZizoWithServices(profile, label, QStringLiteral("main"), {}, counted.services());
            QCOMPARE(result.profileLoad.path, label);
        } else {
            counted.settingsAnswer = false;
            label = writeProfile(dir, twoWaits());
            result = runProfileZizoWithServices(label, QStringLiteral("main"), {}, counted.services());
            QVERIFY(result.profileLoad.ok);
            QCOMPARE(result.outcome.errorMessage, expectedError);
        }
        QVERIFY(!result.success);
        QCOMPARE(result.errorMessage, expectedError);
        QCOMPARE(counted.calls->load(), 0);
        QVERIFY(result.outcome.executedNodes.isEmpty());
        QVERIFY(result.outcome.stepDetails.isEmpty());
        QVERIFY(!result.outcome.success && !result.outcome.stopped);
        if (entry != QLatin1String("settings"))
            QVERIFY(!result.profileLoad.ok);
    }

    // The three entries run the same two nodes through every caller callback,
    // and the settings check sees the profile's settings object.
    void entriesRunThroughTheServices_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("default flow of a file") << "profile";
        QTest::newRow("named flow of a file") << "zizo";
        QTest::newRow("named flow in memory") << "object";
    }
    void entriesRunThroughTheServices()
    {
        QFETCH(QString, entry);
        QTemporaryDir dir;
        const QString path = writeProfile(dir, twoWaits());
        CountedServices counted;
        QList<QString> steps;
        KorvanZizoRunServices services = counted.services();
        services.stepFinished = [&steps](const KorvanZizoStepDetail &step) { steps << step.nodeId; };
        KorvanZizoDeviceRunResult result;
        if (entry == QLatin1String("profile"))
            result = runProfileWithServices(path, {}, services);
        else if (entry == QLatin1String("zizo"))
            result = runProfileZizoWithServices(path, QStringLiteral("main"), {}, services);
        else
            result = runProfileObjectZizoWithServices(twoWaits(), QStringLiteral("label"), QStringLiteral("main"), {},
                                                      services);
        QVERIFY2(result.success, qPrintable(result.errorMessage));
        QVERIFY(result.errorMessage.isEmpty());
        QCOMPARE(steps, (QList<QString>{"a", "b"}));
        QCOMPARE(result.outcome.executedNodes, (QStringList{"a", "b"}));
        QVERIFY(counted.seenSettings.value("navigation").toObject().contains("targetIsolation"));
        QVERIFY(counted.calls->load() > 0); // before-node, node-entered and stop checks
    }

    void gateRefusals_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QStringList>("connected");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("zizoId");
        QTest::addColumn<bool>("hasRunner");
        QTest::addColumn<bool>("deviceFound");
        QTest::addColumn<QString>("error");
        const QStringList abc{"abc"};
        QTest::newRow("blank serial") << "profile" << abc << "   " << "main" << true << false << "Device serial is empty";
        QTest::newRow("blank serial, flow") << "zizo" << abc << "   " << "main" << true << false
                                            << "Device serial is empty";
        QTest::newRow("leading blank not found") << "profile" << abc << " abc" << "main" << true << false
                                                 << "Device serial not found:  abc";
        QTest::newRow("case differs") << "zizo" << abc << "ABC" << "main" << true << false
                                      << "Device serial not found: ABC";
        QTest::newRow("empty flow id before the lookup") << "zizo" << abc << "unknown" << "" << true << false
                                                         << "Zizo id is empty";
        QTest::newRow("blank flow id, object") << "object" << abc << "abc" << "  " << true << false
                                               << "Zizo id is empty";
        QTest::newRow("no profile runner") << "profile" << abc << "abc" << "main" << false << true
                                           << "Device profile runner is not configured";
        QTest::newRow("no flow runner") << "zizo" << abc << "abc" << "main" << false << true
                                        << "Device flow runner is not configured";
        QTest::newRow("no object runner") << "object" << abc << "abc" << "main" << false << true
                                          << "Device flow runner is not configured";
    }
    void gateRefusals()
    {
        QFETCH(QString, variant);
        QFETCH(QStringList, connected);
        QFETCH(QString, serial);
        QFETCH(QString, zizoId);
        QFETCH(bool, hasRunner);
        QFETCH(bool, deviceFound);
        QFETCH(QString, error);
        int runnerCalls = 0;
        const auto answer = [&runnerCalls] {
            ++runnerCalls;
            return KorvanZizoDeviceRunResult();
        };
        const QString path = QStringLiteral("/p.json");
        KorvanZizoDebugRunResult result;
        if (variant == QLatin1String("profile")) {
            KorvanZizoProfileRunnerFunction runner;
            if (hasRunner)
                runner = [&](const QString &, const QString &) { return answer(); };
            result = runProfileOnSerial(connected, serial, path, runner);
        } else if (variant == QLatin1String("zizo")) {
            KorvanZizoFlowRunnerFunction runner;
            if (hasRunner)
                runner = [&](const QString &, const QString &, const QString &, const QJsonObject &) {
                    return answer();
                };
            result = runZizoOnSerial(connected, serial, path, zizoId, {}, runner);
        } else {
            KorvanZizoFlowObjectRunnerFunction runner;
            if (hasRunner)
                runner = [&](const QString &, const QJsonObject &, const QString &, const QString &,
                             const QJsonObject &) { return answer(); };
            result = runZizoObjectOnSerial(connected, serial, QJsonObject(), path, zizoId, {}, runner);
        }
        QCOMPARE(runnerCalls, 0);
        QVERIFY(!result.success);
        QCOMPARE(result.deviceFound, deviceFound);
        QCOMPARE(result.deviceSerial, serial);
        QCOMPARE(result.profilePath, path);
        QCOMPARE(result.errorMessage, error);
        QVERIFY(!isSerialRunActive(serial));
    }

    void gatePassesArgumentsUntrimmed()
    {
        RecordingRunner recorder;
        const KorvanZizoDebugRunResult result = runZizoOnSerial(
            {"x", "abc"}, QStringLiteral("abc"), QStringLiteral("p"), QStringLiteral(" main "), {{"n", 1}},
            recorder.flow());
        QVERIFY(result.success);
        QVERIFY(result.deviceFound);
        QVERIFY(result.errorMessage.isEmpty());
        QCOMPARE(recorder.arguments, (QStringList{"abc", "p", " main ", R"({"n":1})"}));
        QVERIFY(!isSerialRunActive(QStringLiteral("abc")));
    }

    // Two runs of one serial on two threads: the serial stays active until
    // the second has ended, then leaves the table.
    void overlappingRunsStayActiveUntilBothEnd()
    {
        const QString serial = QStringLiteral("overlap-1");
        QSemaphore entered;
        QSemaphore release[2];
        const auto runOn = [&](int which) {
            return QThread::create([&, which] {
                runProfileOnSerial({serial}, serial, QStringLiteral("p"), [&](const QString &, const QString &) {
                    entered.release();
                    release[which].acquire();
                    return KorvanZizoDeviceRunResult();
                });
            });
        };
        std::unique_ptr<QThread> first(runOn(0));
        std::unique_ptr<QThread> second(runOn(1));
        first->start();
        second->start();
        QVERIFY(entered.tryAcquire(2, KorvanTest::scaledMs(10000)));
        QVERIFY(isSerialRunActive(serial));
        QVERIFY(!isSerialRunActive(serial + QLatin1Char(' ')));
        release[0].release();
        QVERIFY(first->wait(KorvanTest::scaledMs(10000)));
        QVERIFY(isSerialRunActive(serial));
        release[1].release();
        QVERIFY(second->wait(KorvanTest::scaledMs(10000)));
        QVERIFY(!isSerialRunActive(serial));
    }

    void throwingRunnerEndsItsCount()
    {
        const QString serial = QStringLiteral("throws-1");
        bool activeInside = false;
        bool thrown = false;
        try {
            runProfileOnSerial({serial}, serial, QStringLiteral("p"),
                               [&](const QString &, const QString &) -> KorvanZizoDeviceRunResult {
                                   activeInside = isSerialRunActive(serial);
                                   throw std::runtime_error("runner failed");
                               });
        } catch (const std::runtime_error &) {
            thrown = true;
        }
        QVERIFY(thrown);
        QVERIFY(activeInside);
        QVERIFY(!isSerialRunActive(serial));
    }
};

KORVAN_TEST_MAIN(TestZizoRunEntries)
#include "tst_zizorunentries.moc"
