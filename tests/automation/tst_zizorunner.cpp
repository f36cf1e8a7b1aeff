#include "ZizoTestSupport.h"

#include "automation/KorvanZizoRunner.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

using namespace KorvanZizo;
using namespace ZizoTest;

namespace {

QJsonObject json(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// Nodes of a type the engine does not have fail and follow "failure".
QJsonObject unknownNode(const QString &id, const QString &failureTarget = {}, double delayMs = 0)
{
    QJsonObject object = node(id, QStringLiteral("test.unknown"),
                              failureTarget.isEmpty() ? QJsonObject() : QJsonObject{{"failure", failureTarget}});
    if (delayMs > 0)
        object.insert("delayMs", delayMs);
    return object;
}

QJsonObject withDuration(QJsonObject profileObject, const QJsonValue &hours)
{
    profileObject.insert("settings", QJsonObject{{"execution", QJsonObject{{"maxDurationHours", hours}}}});
    return profileObject;
}

} // namespace

class TestZizoRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultFlowChoice_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("flowName");
        QTest::addColumn<QString>("error");
        QTest::newRow("main without default") << QByteArray(R"({"flows": [{"id": "other", "name": "o"}, {"id": " main ", "name": "m"}]})")
                                              << "m" << "";
        QTest::newRow("named default") << QByteArray(R"({"defaultZizoId": " b ", "flows": [{"id": "a", "name": "A"}, {"id": "b", "name": "B"}]})")
                                       << "B" << "";
        QTest::newRow("single flow any id") << QByteArray(R"({"defaultZizoId": "x", "flows": [{"id": "solo", "name": "S"}]})")
                                            << "S" << "";
        QTest::newRow("entries that are not objects") << QByteArray(R"({"flows": [3, {"id": "main", "name": "M"}]})") << "M" << "";
        QTest::newRow("case-sensitive") << QByteArray(R"({"flows": [{"id": "Main"}, {"id": "b"}]})") << ""
                                        << "Default flow is missing: main";
        QTest::newRow("two without match") << QByteArray(R"({"defaultZizoId": "z", "flows": [{"id": "a"}, {"id": "b"}]})") << ""
                                           << "Default flow is missing: z";
        QTest::newRow("single empty object") << QByteArray(R"({"flows": [{}]})") << "" << "Default flow is missing: main";
        QTest::newRow("single non-object") << QByteArray(R"({"flows": ["main"]})") << "" << "Default flow is missing: main";
        QTest::newRow("no flows") << QByteArray(R"({"flows": []})") << "" << "Profile must contain a non-empty flows array";
        QTest::newRow("flows not an array") << QByteArray(R"({"flows": {"main": {}}})") << ""
                                            << "Profile must contain a non-empty flows array";
    }
    void defaultFlowChoice()
    {
        QFETCH(QByteArray, profile);
        QFETCH(QString, flowName);
        QFETCH(QString, error);
        QJsonObject flowObject;
        QString message;
        QCOMPARE(KorvanZizoRunner::findDefaultZizo(json(profile), &flowObject, &message), error.isEmpty());
        QCOMPARE(message, error);
        QCOMPARE(flowObject.value("name").toString(), flowName);

        // run() reports the same text against "profile" and calls nothing.
        if (!error.isEmpty()) {
            KorvanZizoRunner runner;
            RunRecorder recorder;
            recorder.attach(runner, [](int) { return false; });
            const KorvanZizoRunResult result = runner.run(json(profile), {});
            QCOMPARE(result.failedNodeId, QStringLiteral("profile"));
            QCOMPARE(result.errorMessage, error);
            QVERIFY(!result.success);
            QVERIFY(!result.stopped);
            QCOMPARE(recorder.stopChecks, 0);
            QVERIFY(recorder.before.isEmpty());
        }
    }

    void flowById()
    {
        const QJsonObject profileObject = json(R"({"flows": [{"id": "a", "name": "A"}, {"id": " b ", "name": "B"}]})");
        QJsonObject flowObject;
        QString message;
        QVERIFY(KorvanZizoRunner::findZizoById(profileObject, " b", &flowObject, &message));
        QCOMPARE(flowObject["name"].toString(), QStringLiteral("B"));
        QVERIFY(!KorvanZizoRunner::findZizoById(profileObject, "  ", &flowObject, &message));
        QCOMPARE(message, QStringLiteral("zizo.run zizoId is empty"));
        QVERIFY(!KorvanZizoRunner::findZizoById(profileObject, " c ", &flowObject, &message));
        QCOMPARE(message, QStringLiteral("zizo.run target flow is missing: c"));

        KorvanZizoRunner runner;
        const KorvanZizoRunResult result = runner.runZizo(profileObject, "c", {});
        QCOMPARE(result.failedNodeId, QStringLiteral("profile"));
        QCOMPARE(result.errorMessage, QStringLiteral("zizo.run target flow is missing: c"));
    }

    void defaultFlowInputs_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("error");
        QTest::newRow("declared inputs")
            << QByteArray(R"({"flows": [{"id": "main", "startNodeId": " in ", "nodes": [5, {"id": "in", "type": " zizo.input ", "params": {"inputs": {"count": {"type": "number"}}}}]}]})")
            << "";
        QTest::newRow("start node is a tap")
            << QByteArray(R"({"flows": [{"id": "main", "startNodeId": "tap", "nodes": [{"id": "tap", "type": "pointer.tap"}]}]})")
            << "Default flow start node must be zizo.input";
        QTest::newRow("start node missing")
            << QByteArray(R"({"flows": [{"id": "main", "startNodeId": "gone", "nodes": [{"id": "in", "type": "zizo.input"}]}]})")
            << "Default flow start node is missing: gone";
        QTest::newRow("inputs as array")
            << QByteArray(R"({"flows": [{"id": "main", "startNodeId": "in", "nodes": [{"id": "in", "type": "zizo.input", "params": {"inputs": []}}]}]})")
            << "zizo.input inputs must be an object";
        QTest::newRow("no default flow") << QByteArray(R"({"flows": []})") << "Profile must contain a non-empty flows array";
    }
    void defaultFlowInputs()
    {
        QFETCH(QByteArray, profile);
        QFETCH(QString, error);
        QJsonObject flowObject;
        QJsonObject inputs;
        QString message;
        QCOMPARE(KorvanZizoRunner::readDefaultZizoInputs(json(profile), &flowObject, &inputs, &message), error.isEmpty());
        QCOMPARE(message, error);
        if (error.isEmpty()) {
            QCOMPARE(inputs, (QJsonObject{{"count", QJsonObject{{"type", "number"}}}}));
            QCOMPARE(flowObject["id"].toString(), QStringLiteral("main"));
            // Every out-argument may be left out.
            QVERIFY(KorvanZizoRunner::readDefaultZizoInputs(json(profile)));
        }
    }

    void runDurationLimit_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("limitMs");
        QTest::newRow("no settings") << QByteArray("{}") << true << qint64(0);
        QTest::newRow("settings not an object") << QByteArray(R"({"settings": 4})") << true << qint64(0);
        QTest::newRow("no execution") << QByteArray(R"({"settings": {}})") << true << qint64(0);
        QTest::newRow("no hours") << QByteArray(R"({"settings": {"execution": {}}})") << true << qint64(0);
        QTest::newRow("zero") << QByteArray(R"({"settings": {"execution": {"maxDurationHours": 0}}})") << true << qint64(0);
        QTest::newRow("half hour") << QByteArray(R"({"settings": {"execution": {"maxDurationHours": 0.5}}})") << true << qint64(1800000);
        QTest::newRow("upper bound") << QByteArray(R"({"settings": {"execution": {"maxDurationHours": 1000000}}})") << true
                                     << qint64(3600000000000);
        QTest::newRow("tiny rounds up") << QByteArray(R"({"settings": {"execution": {"maxDurationHours": 0.0000001}}})") << true
                                        << qint64(1);
        QTest::newRow("above bound") << QByteArray(R"({"settings": {"execution": {"maxDurationHours": 1000000.5}}})") << false
                                     << qint64(0);
        QTest::newRow("negative") << QByteArray(R"({"settings": {"execution": {"maxDurationHours": -1}}})") << false << qint64(0);
        QTest::newRow("text") << QByteArray(R"({"settings": {"execution": {"maxDurationHours": "1"}}})") << false << qint64(0);
        QTest::newRow("null hours") << QByteArray(R"({"settings": {"execution": {"maxDurationHours": null}}})") << false << qint64(0);
        QTest::newRow("null execution") << QByteArray(R"({"settings": {"execution": null}})") << false << qint64(0);
        QTest::newRow("execution array") << QByteArray(R"({"settings": {"execution": []}})") << false << qint64(0);
    }
    void runDurationLimit()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, valid);
        QFETCH(qint64, limitMs);
        qint64 limit = -5;
        QCOMPARE(KorvanZizoRunner::readRunDurationLimit(json(settings), &limit), valid);
        QCOMPARE(limit, limitMs);
        if (!valid) {
            QJsonObject profileObject = json(settings);
            profileObject.insert("flows", QJsonArray{flow("main", "a", QJsonArray{unknownNode("a")})});
            KorvanZizoRunner runner;
            RunRecorder recorder;
            recorder.attach(runner);
            const KorvanZizoRunResult result = runner.run(profileObject, {});
            QCOMPARE(result.errorMessage, QStringLiteral("Invalid run duration"));
            QCOMPARE(result.failedNodeId, QStringLiteral("profile"));
            QVERIFY(recorder.before.isEmpty());
        }
    }

    void durationEndsALoopOnTheMonotonicClock()
    {
        // One second; each node pauses 300 ms after it ran.
        const QJsonObject profileObject = withDuration(
            profile(QJsonArray{flow("main", "a", QJsonArray{unknownNode("a", "b", 300), unknownNode("b", "a", 300)})}),
            1.0 / 3600.0);
        auto clock = std::make_shared<FakeClock>();
        KorvanZizoRunner runner;
        runner.setMonotonicClock(clock);
        RunRecorder recorder;
        recorder.attach(runner);
        const KorvanZizoRunResult result = runner.run(profileObject, {});
        QVERIFY(!result.success);
        QVERIFY(result.stopped);
        QCOMPARE(result.errorMessage, QStringLiteral("Run duration reached"));
        QCOMPARE(result.executedNodes, (QStringList{"a", "b", "a", "b"}));
        // The stop came during b's pause, before a could run again.
        QCOMPARE(result.failedNodeId, QStringLiteral("a"));
        QCOMPARE(clock->totalSlept(), 1000);
        for (qint64 slice : clock->sleeps())
            QVERIFY(slice <= 50);
        QVERIFY(!recorder.deadlines.first().isForever());
    }

    void durationReachedDuringTheLastNode()
    {
        const QJsonObject profileObject =
            withDuration(profile(QJsonArray{flow("main", "only", QJsonArray{unknownNode("only")})}), 1.0 / 3600.0);
        auto clock = std::make_shared<FakeClock>();
        KorvanZizoRunner runner;
        runner.setMonotonicClock(clock);
        runner.setBeforeNodeCallback([clock](const KorvanZizoDebugNodeLocation &, QDeadlineTimer) {
            clock->advance(5000); // the node takes longer than the whole run may
            return true;
        });
        const KorvanZizoRunResult result = runner.run(profileObject, {});
        QVERIFY(result.stopped);
        QVERIFY(!result.success);
        QCOMPARE(result.errorMessage, QStringLiteral("Run duration reached"));
        QCOMPARE(result.failedNodeId, QStringLiteral("only"));
        QCOMPARE(result.stepDetails.size(), 1);
    }

    void noLimitRunsOnAForeverDeadline()
    {
        const QJsonObject profileObject =
            withDuration(profile(QJsonArray{flow("main", "a", QJsonArray{unknownNode("a", "b"), unknownNode("b")})}), 0);
        auto clock = std::make_shared<FakeClock>();
        KorvanZizoRunner runner;
        runner.setMonotonicClock(clock);
        RunRecorder recorder;
        recorder.attach(runner);
        clock->advance(1000000000);
        const KorvanZizoRunResult result = runner.run(profileObject, {});
        QVERIFY(!result.stopped);
        QCOMPARE(result.failedNodeId, QStringLiteral("b"));
        QCOMPARE(result.errorMessage, QStringLiteral("Unsupported node type: test.unknown"));
        QCOMPARE(recorder.deadlines.size(), 2);
        QVERIFY(recorder.deadlines.first().isForever());
    }

    void ownersStopPredicateStillCounts()
    {
        const QJsonObject profileObject =
            withDuration(profile(QJsonArray{flow("main", "a", QJsonArray{unknownNode("a", "b"), unknownNode("b", "a")})}), 10);
        KorvanZizoRunner runner;
        runner.setMonotonicClock(std::make_shared<FakeClock>());
        RunRecorder recorder;
        recorder.attach(runner, [](int checks) { return checks > 3; });
        const KorvanZizoRunResult result = runner.run(profileObject, {});
        QVERIFY(result.stopped);
        QCOMPARE(result.errorMessage, QStringLiteral("Automation stopped by user"));
        QCOMPARE(result.executedNodes, (QStringList{"a", "b", "a"}));
        QCOMPARE(result.failedNodeId, QStringLiteral("b"));

        // The runner itself keeps its own services: a second run behaves alike.
        recorder.stopChecks = 0;
        const KorvanZizoRunResult again = runner.run(profileObject, {});
        QCOMPARE(again.executedNodes, result.executedNodes);
    }

    void copiesCarryEveryService()
    {
        KorvanZizoRunner runner;
        int calls = 0;
        runner.setSleepExecutor([&calls](qint64) { ++calls; });
        runner.setStorageCallback([&calls](const KorvanZizoStorageRequest &) {
            ++calls;
            return KorvanZizoActionResult{};
        });
        const KorvanZizoRunner copy = runner;
        copy.sleepExecutor()(5);
        copy.storageCallback()(KorvanZizoStorageRequest{});
        QCOMPARE(calls, 2);
        runner.setSleepExecutor({});
        QVERIFY(!runner.sleepExecutor());
        QVERIFY(copy.sleepExecutor());
        QVERIFY(runner.runDeadline().isForever());
    }

    void waitsAreCutIntoStopCheckedSlices()
    {
        auto clock = std::make_shared<FakeClock>();
        KorvanZizoRunner runner;
        runner.setMonotonicClock(clock);
        QVERIFY(runner.waitWithStopChecks(120));
        QCOMPARE(clock->sleeps(), (QList<qint64>{50, 50, 20}));
        int checks = 0;
        runner.setStopRequested([&checks] { return ++checks == 3; });
        QVERIFY(!runner.waitWithStopChecks(1000));
        QCOMPARE(checks, 3);
        QCOMPARE(clock->totalSlept(), 120 + 100);
    }
};

KORVAN_TEST_MAIN(TestZizoRunner)
#include "tst_zizorunner.moc"
