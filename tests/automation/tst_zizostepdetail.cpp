#include "automation/KorvanZizoStepDetail.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

using namespace KorvanZizo;

namespace {

KorvanZizoStepDetail stepOfType(const QString &type)
{
    KorvanZizoStepDetail step;
    step.nodeId = QStringLiteral("n1");
    step.nodeType = type;
    return step;
}

QJsonObject rect(double x, double y, double w, double h)
{
    return QJsonObject{{"x", x}, {"y", y}, {"width", w}, {"height", h}};
}

QJsonObject point(double x, double y)
{
    return QJsonObject{{"x", x}, {"y", y}};
}

} // namespace

class TestZizoStepDetail : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshRecord()
    {
        const KorvanZizoStepDetail step;
        QCOMPARE(step.frameSize, QSize(-1, -1));
        QCOMPARE(step.templateSize, QSize(-1, -1));
        QVERIFY(step.searchRect.isNull());
        QCOMPARE(step.searchRect, QRect(QPoint(0, 0), QPoint(-1, -1)));
        QCOMPARE(step.matchScale, 1.0);
        QCOMPARE(step.outcome, 0);
        QVERIFY(step.variableValue.isNull());
    }

    void nameTables_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("name");
        QTest::newRow("action first") << "action" << 1 << "korvanCursor.setPosition";
        QTest::newRow("action device") << "action" << 11 << "device.command";
        QTest::newRow("action last") << "action" << 22 << "router.command";
        QTest::newRow("action past") << "action" << 23 << "invalid";
        QTest::newRow("action zero") << "action" << 0 << "invalid";
        QTest::newRow("status candidate") << "status" << 4 << "candidate";
        QTest::newRow("status skipped") << "status" << 6 << "skipped";
        QTest::newRow("status past") << "status" << 7 << "invalid";
        QTest::newRow("observation ui.find") << "observation" << 6 << "ui.find";
        QTest::newRow("utility branch") << "utility" << 1 << "zizo.branch";
        QTest::newRow("utility llm image") << "utility" << 30 << "llm.imageAnalyze";
        QTest::newRow("utility negative") << "utility" << -1 << "invalid";
        QTest::newRow("control until") << "control" << 6 << "zizo.until";
        QTest::newRow("outcome noResult") << "outcome" << 2 << "noResult";
        QTest::newRow("outcome none") << "outcome" << 0 << "invalid";
    }
    void nameTables()
    {
        QFETCH(QString, table);
        QFETCH(int, value);
        QFETCH(QString, name);
        QString actual;
        if (table == "action")
            actual = actionKindName(value);
        else if (table == "status")
            actual = stepStatusName(value);
        else if (table == "observation")
            actual = observationKindName(value);
        else if (table == "utility")
            actual = utilityKindName(value);
        else if (table == "control")
            actual = controlKindName(value);
        else
            actual = stepOutcomeName(value);
        QCOMPARE(actual, name);
    }

    void visionMatchOutput()
    {
        KorvanZizoStepDetail step = stepOfType("vision.match");
        step.success = true;
        step.matchScore = 0.9;
        step.assetId = "start";
        step.assetName = "Start";
        step.frameSize = QSize(1000, 500);
        step.click = QPoint(250, 100);
        step.matchTopLeft = QPoint(200, 50);
        step.templateSize = QSize(100, 100);
        const QJsonObject data = stepDetailOutput(step);
        const QJsonObject best = data["best"].toObject();
        QCOMPARE(best["center"].toObject(), point(0.25, 0.2));
        QCOMPARE(best["rect"].toObject(), rect(0.2, 0.1, 0.1, 0.2));
        QCOMPARE(best["score"].toDouble(), 0.9);
        // Without candidates, items holds best marked as selected.
        const QJsonArray items = data["items"].toArray();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.at(0).toObject()["selected"], QJsonValue(true));
        QCOMPARE(items.at(0).toObject()["matched"], QJsonValue(true));
        QCOMPARE(items.at(0).toObject()["assetId"], QJsonValue("start"));

        step.frameSize = QSize(0, 500);
        const QJsonObject noFrame = stepDetailOutput(step)["best"].toObject();
        QVERIFY(!noFrame.contains("center"));
        QVERIFY(!noFrame.contains("rect"));
    }

    void visionMatchCandidatesUseTheirOwnFrames()
    {
        KorvanZizoStepDetail step = stepOfType("vision.match");
        KorvanZizoStepCandidate candidate;
        candidate.assetId = "b";
        candidate.matched = true;
        candidate.frameSize = QSize(100, 100);
        candidate.click = QPoint(50, 50);
        candidate.matchTopLeft = QPoint(95, 0);
        candidate.templateSize = QSize(10, 10); // reaches past the right edge
        step.candidates = {candidate};
        const QJsonArray items = stepDetailOutput(step)["items"].toArray();
        QCOMPARE(items.size(), 1);
        const QJsonObject item = items.at(0).toObject();
        QCOMPARE(item["center"].toObject(), point(0.5, 0.5));
        QVERIFY(!item.contains("rect"));
        QCOMPARE(item["matched"], QJsonValue(true));
    }

    void visionDetectOutput()
    {
        KorvanZizoStepDetail step = stepOfType("vision.detect");
        KorvanZizoVisionDetectionCandidate detection;
        detection.modelId = "m";
        detection.className = "coin";
        detection.classId = 3;
        detection.selected = detection.detected = true;
        detection.score = 0.7;
        detection.box = QRect(QPoint(10, 20), QPoint(19, 29));
        detection.center = QPoint(15, 25);
        detection.frameSize = QSize(100, 100);
        step.detections = {detection};
        const QJsonObject undetected = stepDetailOutput(step);
        QVERIFY(undetected["best"].isNull());
        const QJsonObject item = undetected["items"].toArray().at(0).toObject();
        QCOMPARE(item["rect"].toObject(), rect(0.1, 0.2, 0.1, 0.1));
        QCOMPARE(item["center"].toObject(), point(0.15, 0.25));
        QCOMPARE(item["classId"].toInt(), 3);
        QCOMPARE(undetected["navigationSafety"].toObject(),
                 (QJsonObject{{"blocked", false}, {"reason", ""}, {"projectedMapPosition", QJsonValue::Null}}));

        step.detections.clear();
        step.detected = true;
        step.assetId = "m";
        step.assetName = "coin";
        step.navigationSafety.blocked = true;
        step.navigationSafety.reason = KorvanZizoNavigationSafety::ForbiddenZone;
        step.navigationSafety.projectedMapPositionValid = true;
        step.navigationSafety.projectedMapPosition = QPointF(0.5, 0.25);
        const QJsonObject detected = stepDetailOutput(step);
        QCOMPARE(detected["best"].toObject()["modelId"], QJsonValue("m"));
        QCOMPARE(detected["items"].toArray().at(0).toObject()["detected"], QJsonValue(true));
        QCOMPARE(detected["navigationSafety"].toObject(),
                 (QJsonObject{{"blocked", true}, {"reason", "forbidden-zone"}, {"projectedMapPosition", point(0.5, 0.25)}}));
    }

    void ocrOutput()
    {
        KorvanZizoStepDetail step = stepOfType("vision.ocr");
        step.frameSize = QSize(200, 100);
        step.ocrResults = {{"Play", 0.9, QRect(QPoint(0, 0), QPoint(99, 49)), QPoint(50, 25)},
                           {"Off", 0.4, QRect(QPoint(150, 0), QPoint(249, 9)), QPoint(300, 5)}};
        const QJsonArray results = stepDetailOutput(step)["results"].toArray();
        QCOMPARE(results.size(), 2);
        QCOMPARE(results.at(0).toObject()["rect"].toObject(), rect(0.0, 0.0, 0.5, 0.5));
        QCOMPARE(results.at(0).toObject()["center"].toObject(), point(0.25, 0.25));
        QVERIFY(!results.at(1).toObject().contains("rect"));
        QVERIFY(!results.at(1).toObject().contains("center"));
        QCOMPARE(results.at(1).toObject()["text"], QJsonValue("Off"));
    }

    void gestureOutputs()
    {
        KorvanZizoStepDetail tap = stepOfType("pointer.tap");
        tap.position = QPointF(0.5, 0.5);
        tap.durationMs = 120;
        const QJsonObject tapData = stepDetailOutput(tap);
        QCOMPARE(tapData["position"].toObject(), point(0.5, 0.5));
        QCOMPARE(tapData["pressMs"].toInt(), 120);
        QCOMPARE(tapData["navigationSafety"].toObject(),
                 (QJsonObject{{"blocked", false}, {"reason", ""}, {"projectedMapPosition", QJsonValue::Null}}));
        tap.actionData = QJsonObject{{"navigationSafety", QJsonObject{{"blocked", true}}}};
        tap.position = QPointF(1.5, 0.5);
        const QJsonObject blocked = stepDetailOutput(tap);
        QCOMPARE(blocked["navigationSafety"].toObject(), (QJsonObject{{"blocked", true}}));
        QVERIFY(!blocked.contains("position"));

        KorvanZizoStepDetail swipe = stepOfType("pointer.swipe");
        swipe.from = QPointF(0.1, 0.2);
        swipe.to = QPointF(0.3, -0.1);
        swipe.durationMs = 300;
        QCOMPARE(stepDetailOutput(swipe),
                 (QJsonObject{{"type", "pointer.swipe"}, {"from", point(0.1, 0.2)}, {"durationMs", 300}}));
    }

    void dataAndVariableOutputs()
    {
        KorvanZizoStepDetail plain = stepOfType("data.object");
        QCOMPARE(stepDetailOutput(plain), (QJsonObject{{"type", "data.object"}}));
        plain.actionData = QJsonObject{{"type", "custom"}, {"summary", "old"}, {"value", 1}};
        plain.actionSummary = "value=1";
        QCOMPARE(stepDetailOutput(plain), (QJsonObject{{"type", "custom"}, {"summary", "value=1"}, {"value", 1}}));

        KorvanZizoStepDetail branch = stepOfType("zizo.branch");
        branch.actionData = QJsonObject{{"left", "1"}};
        branch.actionSummary = "true";
        QCOMPARE(stepDetailOutput(branch), (QJsonObject{{"type", "zizo.branch"}, {"left", "1"}, {"matchedBranch", "true"}}));

        KorvanZizoStepDetail counter = stepOfType("var.counter");
        counter.variableName = "n";
        counter.variableValue = 3;
        counter.previousValue = 2;
        counter.delta = 1;
        counter.actionData = QJsonObject{{"ignored", true}};
        QCOMPARE(stepDetailOutput(counter),
                 (QJsonObject{{"type", "var.counter"}, {"name", "n"}, {"value", 3}, {"previousValue", 2}, {"delta", 1}}));

        KorvanZizoStepDetail wait = stepOfType("zizo.wait");
        wait.durationMs = 500;
        wait.actionSummary = "ignored";
        QCOMPARE(stepDetailOutput(wait), (QJsonObject{{"type", "zizo.wait"}, {"durationMs", 500}}));
    }

    void nodeOutputsAndActionResults()
    {
        KorvanZizoStepDetail step = stepOfType("app.open");
        KorvanZizoActionResult action;
        action.success = true;
        action.error = "done";
        action.point = QPoint(3, 4);
        action.frameSize = QSize(10, 20);
        action.output = QJsonObject{{"packageName", "com.x"}, {"metadata", QJsonObject{{"k", 1}}}};
        action.elapsedMs = 42;
        action.skipped = true;
        applyActionResult(step, action);
        QVERIFY(step.clicked);
        QCOMPARE(step.errorMessage, QStringLiteral("done"));
        QCOMPARE(step.click, QPoint(3, 4));
        QCOMPARE(step.metadata, (QJsonObject{{"k", 1}}));
        QCOMPARE(step.elapsedMs, 42);

        NavigationIsolationTarget target;
        target.modelId = "m";
        step.isolationTargets = {target};
        const KorvanZizoNodeOutput output = makeNodeOutput(step, StatusFailure, "bad");
        QCOMPARE(output.nodeId, QStringLiteral("n1"));
        QCOMPARE(output.status, int(StatusFailure));
        QCOMPARE(output.message, QStringLiteral("bad"));
        QCOMPARE(output.data["packageName"], QJsonValue("com.x"));
        QCOMPARE(output.isolationTargets.size(), 1);

        KorvanZizoNodeOutputTable target1{{"a", output}};
        KorvanZizoNodeOutput replacement = output;
        replacement.status = StatusSuccess;
        copyNodeOutputs(target1, KorvanZizoNodeOutputTable{{"a", replacement}, {"b", output}});
        QCOMPARE(target1.size(), 2);
        QCOMPARE(target1.value("a").status, int(StatusSuccess));
    }

    void nodeFinishText_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("success");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("terminalEnd");
        QTest::addColumn<bool>("written");
        QTest::newRow("quick failed return") << "zizo.return" << false << qint64(120) << "zizo.return status=failure" << false << false;
        QTest::newRow("slow failed return") << "zizo.return" << false << qint64(300) << "zizo.return status=failure" << false << true;
        QTest::newRow("return at end mark") << "zizo.return" << false << qint64(120) << "zizo.return status=failure" << true << true;
        QTest::newRow("successful return") << "zizo.return" << true << qint64(120) << "zizo.return status=failure" << false << true;
        QTest::newRow("other failure") << "var.set" << false << qint64(1) << "zizo.return status=failure" << false << true;
    }
    void nodeFinishText()
    {
        QFETCH(QString, type);
        QFETCH(bool, success);
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, error);
        QFETCH(bool, terminalEnd);
        QFETCH(bool, written);
        KorvanZizoStepDetail step = stepOfType(type);
        step.success = success;
        step.elapsedMs = elapsedMs;
        step.errorMessage = error;
        QCOMPARE(!KorvanZizo::nodeFinishText(step, terminalEnd).isEmpty(), written);
    }

    void nodeFinishTextLayout()
    {
        KorvanZizoStepDetail step = stepOfType("vision.match");
        step.nodeName = "  ";
        step.success = true;
        step.elapsedMs = 12;
        step.startedAtMs = 1000;
        step.finishedAtMs = 1012;
        step.click = QPoint(5, 6);
        step.attempts = 2;
        step.actionSummary = " found %1 ";
        QCOMPARE(KorvanZizo::nodeFinishText(step, false),
                 QStringLiteral("automation node finish\n"
                                "  node: - (n1)\n"
                                "  type: vision.match\n"
                                "  result: success=true terminalEnd=false error=-\n"
                                "  time: elapsed=12ms started=1000 finished=1012\n"
                                "  vision: score=0.000 click=5,6 frame=- attempts=2\n"
                                "  summary: found %1"));
        step.frameSize = QSize(720, 1280);
        QVERIFY(KorvanZizo::nodeFinishText(step, true).contains("frame=720x1280 attempts=2"));
        QVERIFY(KorvanZizo::nodeFinishText(step, true).contains("terminalEnd=true"));
    }
};

KORVAN_TEST_MAIN(TestZizoStepDetail)
#include "tst_zizostepdetail.moc"
