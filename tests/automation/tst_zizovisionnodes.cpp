// The observation nodes (vision.match, vision.detect, vision.ocr,
// vision.capture, ui.parse, ui.find) against recording service fakes.

#include "ZizoServiceFakes.h"

#include "automation/KorvanZizoStepDetail.h"

#include <QtCore/QJsonDocument>
#include <QtTest/QTest>

using namespace KorvanZizo;
using namespace ZizoTest;

namespace {

KorvanZizoTemplateMatchResult matchOf(bool matched, double score, const QString &error = {}, bool timedOut = false)
{
    KorvanZizoTemplateMatchResult result;
    result.matched = matched;
    result.score = score;
    result.errorMessage = error;
    result.timedOut = timedOut;
    result.topLeft = QPoint(10, 20);
    result.templateSize = QSize(30, 40);
    result.matchCenter = QPoint(25, 40);
    result.visionFrameSize = QSize(100, 200);
    result.matchMode = QStringLiteral("gray");
    result.matchScale = 1.5;
    result.summary = QStringLiteral("score=%1").arg(score);
    result.attempts = 2;
    result.elapsedMs = 33;
    return result;
}

KorvanZizoUiNode uiNode(const QString &text, const QString &className)
{
    KorvanZizoUiNode node;
    node.text = text;
    node.className = className;
    node.x = 0.1;
    node.y = 0.2;
    node.width = 0.3;
    node.height = 0.1;
    node.centerX = 0.25;
    node.centerY = 0.25;
    return node;
}

const QJsonObject kAssets{{"assets", QJsonArray{QJsonObject{{"id", "a"}, {"type", "image"}, {"path", "/t/a.png"},
                                                            {"name", "Alpha"}},
                                                QJsonObject{{"id", "c"}, {"type", "image"}, {"path", "/t/c.png"}}}},
                          {"settings", QJsonObject{{"defaultMinScore", 0.7}}}};

} // namespace

class TestZizoVisionNodes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matchReadsAssetsOnceAndInOrder()
    {
        ServiceFakes fakes;
        KorvanZizoRunner runner;
        fakes.install(runner);
        fakes.matchResults.insert("/t/a.png", matchOf(true, 0.9));

        // Blanks, repeats and non-texts are dropped: one template runs.
        KorvanZizoRunResult result = runChain(runner, {typedNode("vision.match", json(R"({"assetIds":[" a ","a","",5]})"))},
                                              kAssets);
        QVERIFY2(result.success, qPrintable(result.errorMessage));
        QCOMPARE(fakes.matchCalls.size(), 1);
        QCOMPARE(fakes.matchCalls.at(0).templatePath, QStringLiteral("/t/a.png"));
        // No roi: the empty rectangle; a text minScore: the run's default.
        QCOMPARE(fakes.matchCalls.at(0).roi, QRectF(0, 0, 0, 0));
        QCOMPARE(fakes.matchCalls.at(0).minScore, 0.7);
        const KorvanZizoStepDetail step = lastStep(result);
        QCOMPARE(step.assetId, QStringLiteral("a"));
        QCOMPARE(step.assetName, QStringLiteral("Alpha"));
        QCOMPARE(step.matchScore, 0.9);
        QCOMPARE(step.click, QPoint(25, 40));
        QCOMPARE(step.frameSize, QSize(100, 200));
        QCOMPARE(step.matchScale, 1.5);
        QCOMPARE(step.attempts, 2);
        QCOMPARE(step.actionSummary, QStringLiteral("score=0.9"));
        QCOMPARE(step.candidates.size(), 1);
        QVERIFY(step.candidates.at(0).selected);

        // A missing path for the second of three ids fails before the
        // (invalid) roi is read, and the third id is never looked up.
        fakes.matchCalls.clear();
        result = runChain(runner,
                          {typedNode("vision.match", json(R"({"assetIds":["a","b","zz"],"roi":"bad","minScore":"0.9"})"))},
                          kAssets);
        QCOMPARE(result.errorMessage, QStringLiteral("Image asset is missing: b"));
        QCOMPARE(fakes.assetPathCalls, QStringList{"b/image"});
        QVERIFY(fakes.matchCalls.isEmpty());

        // The resolver fills an id the profile does not list.
        fakes.assetPaths.insert("b", "/r/b.png");
        result = runChain(runner, {typedNode("vision.match", json(R"({"assetIds":["b"],"minScore":0.5})"))}, kAssets);
        QCOMPARE(fakes.matchCalls.last().templatePath, QStringLiteral("/r/b.png"));
        QCOMPARE(fakes.matchCalls.last().minScore, 0.5);
        QCOMPARE(lastStep(result).assetName, QStringLiteral("b"));
    }

    void matchChoosesTheBestByScoreAlone()
    {
        ServiceFakes fakes;
        KorvanZizoRunner runner;
        fakes.install(runner);
        fakes.matchResults.insert("/t/a.png", matchOf(true, 0.8));
        fakes.matchResults.insert("/t/c.png", matchOf(true, 0.8));
        KorvanZizoRunResult result =
            runChain(runner, {typedNode("vision.match", json(R"({"assetIds":["a","c"]})"))}, kAssets);
        QCOMPARE(fakes.matchCalls.size(), 2);
        KorvanZizoStepDetail step = lastStep(result);
        QCOMPARE(step.assetId, QStringLiteral("a"));
        QCOMPARE(step.outcome, int(OutcomeSuccess));
        QVERIFY(step.candidates.at(0).selected);
        QVERIFY(!step.candidates.at(1).selected);

        // A later, higher score without a match becomes the best: noResult.
        fakes.matchResults.insert("/t/c.png", matchOf(false, 0.95));
        result = runChain(runner, {typedNode("vision.match", json(R"({"assetIds":["a","c"]})"))}, kAssets);
        step = lastStep(result);
        QCOMPARE(step.assetId, QStringLiteral("c"));
        QCOMPARE(step.outcome, int(OutcomeNoResult));
        QVERIFY(step.candidates.at(1).selected);
        QVERIFY(step.candidates.at(0).matched);
    }

    void matchOutcomeAndParams_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<bool>("matched");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<QString>("resultError");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QRectF>("roi");
        const QRectF none(0, 0, 0, 0);
        const QString roiError = QStringLiteral("vision.match roi must be ratio x/y/width/height in 0..1");
        QTest::newRow("matched") << QByteArray(R"({"assetIds":["a"]})") << true << false << "" << int(OutcomeSuccess)
                                 << "" << 0 << none;
        QTest::newRow("no match") << QByteArray(R"({"assetIds":["a"],"matchMode":"CaNNy"})") << false << false << ""
                                  << int(OutcomeNoResult) << "" << 2 << none;
        QTest::newRow("timed out") << QByteArray(R"({"assetIds":["a"],"matchMode":"colour"})") << false << true << ""
                                   << int(OutcomeFailure) << "vision.match timed out" << 0 << none;
        QTest::newRow("error") << QByteArray(R"({"assetIds":["a"],"matchMode":" grayscale "})") << false << false
                               << "Frame image is empty" << int(OutcomeFailure) << "Frame image is empty" << 1 << none;
        QTest::newRow("whole roi") << QByteArray(R"({"assetIds":["a"],"matchMode":"masked","roi":{"x":0,"y":0,"width":1,"height":1}})")
                                   << true << false << "" << int(OutcomeSuccess) << "" << 3 << QRectF(0, 0, 1, 1);
        QTest::newRow("roi past the edge") << QByteArray(R"({"assetIds":["a"],"roi":{"x":0.5,"y":0,"width":0.6,"height":1}})")
                                           << true << false << "" << int(OutcomeFailure) << roiError << -1 << none;
        QTest::newRow("roi null") << QByteArray(R"({"assetIds":["a"],"roi":null})") << true << false << ""
                                  << int(OutcomeFailure) << roiError << -1 << none;
        QTest::newRow("roi x as text") << QByteArray(R"({"assetIds":["a"],"roi":{"x":"0","y":0,"width":1,"height":1}})")
                                       << true << false << "" << int(OutcomeFailure) << roiError << -1 << none;
        QTest::newRow("no assets") << QByteArray(R"({"assetIds":[" "]})") << true << false << "" << int(OutcomeFailure)
                                   << "vision.match assetIds must contain at least one image asset" << -1 << none;
    }
    void matchOutcomeAndParams()
    {
        QFETCH(QByteArray, params);
        QFETCH(bool, matched);
        QFETCH(bool, timedOut);
        QFETCH(QString, resultError);
        QFETCH(int, outcome);
        QFETCH(QString, error);
        QFETCH(int, mode);
        QFETCH(QRectF, roi);
        ServiceFakes fakes;
        KorvanZizoRunner runner;
        fakes.install(runner);
        fakes.matchResults.insert("/t/a.png", matchOf(matched, 0.5, resultError, timedOut));
        const KorvanZizoRunResult result = runChain(runner, {typedNode("vision.match", json(params))}, kAssets);
        const KorvanZizoStepDetail step = lastStep(result);
        QCOMPARE(step.outcome, outcome);
        QCOMPARE(step.errorMessage, error);
        if (mode < 0) {
            QVERIFY(fakes.matchCalls.isEmpty());
            return;
        }
        QCOMPARE(fakes.matchCalls.size(), 1);
        QCOMPARE(int(fakes.matchCalls.at(0).mode), mode);
        QCOMPARE(fakes.matchCalls.at(0).roi, roi);
        QCOMPARE(step.roi, roi);
    }

    void missingServicesFailOnlyTheirNodes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<QString>("error");
        QTest::newRow("match") << "vision.match" << QByteArray("{}") << "vision.match executor is not configured";
        QTest::newRow("detect") << "vision.detect" << QByteArray(R"({"modelId":"m"})")
                                << "vision.detect executor is not configured";
        QTest::newRow("ocr") << "vision.ocr" << QByteArray(R"({"roi":{"x":0,"y":0,"width":1,"height":1}})")
                             << "vision.ocr executor is not configured";
        QTest::newRow("capture") << "vision.capture" << QByteArray("{}") << "artifact callback is not configured";
        QTest::newRow("ui.parse") << "ui.parse" << QByteArray("{}") << "ui.parse executor is not configured";
        QTest::newRow("ui.find") << "ui.find" << QByteArray("{}") << "ui.find executor is not configured";
    }
    void missingServicesFailOnlyTheirNodes()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, params);
        QFETCH(QString, error);
        const KorvanZizoRunResult result = runChain(KorvanZizoRunner(), {typedNode(type, json(params))});
        QVERIFY(!result.success);
        QCOMPARE(result.errorMessage, error);
    }

    void detectReadsParamsAndCopiesTheResult()
    {
        ServiceFakes fakes;
        KorvanZizoRunner runner;
        fakes.install(runner);

        // A blank model fails before the service, keeping the params summary.
        KorvanZizoRunResult result = runChain(runner, {typedNode("vision.detect", json(R"({"modelId":"  "})"))});
        QCOMPARE(result.errorMessage, QStringLiteral("vision.detect model is not selected"));
        QCOMPARE(lastStep(result).actionSummary,
                 QStringLiteral("modelId=- allClasses=true classes=- minScore=0.820"));
        result = runChain(runner, {typedNode("vision.detect", json(R"({"modelId":"m","roi":[1]})"))});
        QCOMPARE(result.errorMessage, QStringLiteral("vision.detect roi must be ratio x/y/width/height in 0..1"));
        QVERIFY(fakes.detectCalls.isEmpty());

        KorvanZizoVisionDetectionCandidate first;
        first.modelId = QStringLiteral("m");
        first.classId = 3;
        first.score = 0.4;
        first.box = QRect(QPoint(0, 0), QPoint(9, 19));
        first.center = QPoint(4, 9);
        first.frameSize = QSize(100, 200);
        KorvanZizoVisionDetectionCandidate second = first;
        second.className = QStringLiteral("chest");
        second.score = 0.9;
        second.selected = second.detected = true;
        fakes.detectResult.detected = true;
        fakes.detectResult.className = QStringLiteral("chest");
        fakes.detectResult.score = 0.9;
        fakes.detectResult.box = QRect(QPoint(10, 20), QPoint(29, 59));
        fakes.detectResult.center = QPoint(19, 39);
        fakes.detectResult.frameSize = QSize(100, 200);
        fakes.detectResult.attempts = 1;
        fakes.detectResult.candidates = {first, second};
        fakes.detectResult.details = QJsonObject{{"navigationTargetIsolation", QJsonObject{{"excludedCount", 0}}}};
        fakes.detectResult.navigationSafety.blocked = true;
        fakes.detectResult.navigationSafety.reason = KorvanZizoNavigationSafety::ForbiddenZone;

        result = runChain(runner, {typedNode("vision.detect",
                                              json(R"({"modelId":" m ","classNames":["chest"],"minScore":0.5,
                                                       "roi":{"x":0,"y":0,"width":0.5,"height":1}})"))});
        QVERIFY2(result.success, qPrintable(result.errorMessage));
        QCOMPARE(fakes.detectCalls.size(), 1);
        QCOMPARE(fakes.detectCalls.at(0).modelId, QStringLiteral("m"));
        QVERIFY(!fakes.detectCalls.at(0).allClasses);
        QCOMPARE(fakes.detectCalls.at(0).classNames, QStringList{"chest"});
        QCOMPARE(fakes.detectCalls.at(0).roi, QRectF(0, 0, 0.5, 1));
        KorvanZizoStepDetail step = lastStep(result);
        QCOMPARE(step.actionSummary, QStringLiteral("modelId=m class=chest score=0.900"));
        QCOMPARE(step.assetId, QStringLiteral("m"));
        QCOMPARE(step.templateSize, QSize(20, 40));
        QCOMPARE(step.matchTopLeft, QPoint(10, 20));
        QCOMPARE(step.matchMode, QStringLiteral("yolo"));
        QCOMPARE(step.roi, QRectF(0, 0, 0.5, 1));
        QCOMPARE(step.candidates.size(), 2);
        QCOMPARE(step.candidates.at(0).assetName, QStringLiteral("class_3"));
        QCOMPARE(step.candidates.at(0).templateSize, QSize(10, 20));
        QVERIFY(step.candidates.at(1).selected);
        QCOMPARE(step.detections.size(), 2);
        QCOMPARE(step.actionData.value("metadata").toObject(), fakes.detectResult.details);
        const KorvanZizoNodeOutput output = result.nodeOutputs.value("n0");
        QCOMPARE(output.data.value("best").toObject().value("className").toString(), QStringLiteral("chest"));
        QCOMPARE(output.data.value("navigationSafety").toObject().value("reason").toString(),
                 QStringLiteral("forbidden-zone"));

        // allClasses as a text counts as true; nothing detected: noResult, or
        // failure with the service's error.
        fakes.detectResult = {};
        result = runChain(runner, {typedNode("vision.detect", json(R"({"modelId":"m","classNames":["x"],"allClasses":"no"})"))});
        QVERIFY(fakes.detectCalls.last().allClasses);
        QCOMPARE(lastStep(result).outcome, int(OutcomeNoResult));
        QCOMPARE(lastStep(result).assetId, QStringLiteral("m"));
        fakes.detectResult.errorMessage = QStringLiteral("vision.detect frame is empty");
        result = runChain(runner, {typedNode("vision.detect", json(R"({"modelId":"m","allClasses":false})"))});
        QVERIFY(!fakes.detectCalls.last().allClasses);
        QCOMPARE(result.errorMessage, QStringLiteral("vision.detect frame is empty"));
    }

    void ocrOutcomes()
    {
        ServiceFakes fakes;
        KorvanZizoRunner runner;
        fakes.install(runner);
        KorvanZizoRunResult result = runChain(runner, {typedNode("vision.ocr", json(R"({"language":"deu"})"))});
        QCOMPARE(result.errorMessage, QStringLiteral("vision.ocr roi is required"));
        QCOMPARE(lastStep(result).actionSummary, QStringLiteral("language=deu pageSegMode=auto resultLevel=textLine"));
        result = runChain(runner, {typedNode("vision.ocr", json(R"({"roi":null})"))});
        QCOMPARE(result.errorMessage, QStringLiteral("vision.ocr roi must be ratio x/y/width/height in 0..1"));
        QVERIFY(fakes.ocrCalls.isEmpty());

        const QByteArray params = R"({"roi":{"x":0,"y":0.5,"width":1,"height":0.5},"language":"   "})";
        fakes.ocrResult.errorMessage = QStringLiteral("vision.ocr did not recognize text");
        result = runChain(runner, {typedNode("vision.ocr", json(params))});
        QVERIFY(result.success);
        KorvanZizoStepDetail step = lastStep(result);
        QCOMPARE(step.outcome, int(OutcomeNoResult));
        QCOMPARE(step.errorMessage, QString());
        QCOMPARE(fakes.ocrCalls.at(0).language, QStringLiteral("eng"));
        QCOMPARE(fakes.ocrCalls.at(0).roi, QRectF(0, 0.5, 1, 0.5));
        QCOMPARE(step.actionSummary, QStringLiteral("language=eng mode=auto resultLevel=textLine results=0"));

        fakes.ocrResult.errorMessage = QStringLiteral("vision.ocr frame or roi is empty");
        result = runChain(runner, {typedNode("vision.ocr", json(params))});
        QCOMPARE(result.errorMessage, QStringLiteral("vision.ocr frame or roi is empty"));

        fakes.ocrResult = {};
        fakes.ocrResult.results = {{QStringLiteral("OK"), 91.0, QRect(QPoint(10, 20), QPoint(19, 29)), QPoint(15, 25)}};
        fakes.ocrResult.textRect = QRect(QPoint(10, 20), QPoint(19, 29));
        fakes.ocrResult.frameSize = QSize(100, 100);
        fakes.ocrResult.language = QStringLiteral("chi_sim");
        result = runChain(runner, {typedNode("vision.ocr", json(params))});
        step = lastStep(result);
        QCOMPARE(step.outcome, int(OutcomeSuccess));
        QCOMPARE(step.templateSize, QSize(10, 10));
        QCOMPARE(step.ocrLanguage, QStringLiteral("chi_sim"));
        QCOMPARE(step.ocrResults.size(), 1);
        QCOMPARE(step.actionSummary, QStringLiteral("language=chi_sim mode=auto resultLevel=textLine results=1"));
        QCOMPARE(result.nodeOutputs.value("n0").data.value("results").toArray().size(), 1);
    }

    void captureSummaryFromTheArtifact()
    {
        ServiceFakes fakes;
        KorvanZizoRunner runner;
        fakes.install(runner);
        const QJsonObject artifact{
            {"kind", "file"}, {"fileName", " capture-1-n0.png "},
            {"metadata", QJsonObject{{"width", 540}, {"height", 960}, {"frameWidth", 1080}, {"frameHeight", 1920},
                                     {"roi", QJsonObject{{"x", 0}, {"y", 0}, {"width", 0.5}, {"height", 0.5}}}}}};
        fakes.artifactResult = ServiceFakes::succeeded({{"artifact", artifact}});
        const QJsonObject node = typedNode("vision.capture", json(R"({"format":"jpg","roi":{"x":0}})"), "cap");
        KorvanZizoRunResult result = runChain(runner, {node});
        QVERIFY(result.success);
        QCOMPARE(fakes.artifactCalls.size(), 1);
        QCOMPARE(fakes.artifactCalls.at(0).value("params").toObject().value("roi").toObject().value("x"), QJsonValue(0));
        QCOMPARE(lastStep(result).actionSummary,
                 QStringLiteral("format=jpg file=capture-1-n0.png capture=540x960 frame=1080x1920 "
                                "roi=0.000,0.000,0.500,0.500"));
        QCOMPARE(result.nodeOutputs.value("cap").data.value("artifact").toObject(), artifact);

        // Half-sized numbers are not whole: those parts are left out.
        QJsonObject odd = artifact;
        odd.insert("metadata", QJsonObject{{"width", 5.5}, {"height", 2}});
        fakes.artifactResult = ServiceFakes::succeeded({{"artifact", odd}});
        result = runChain(runner, {typedNode("vision.capture", {})});
        QCOMPARE(lastStep(result).actionSummary, QStringLiteral("format=png file=capture-1-n0.png"));

        fakes.artifactResult = {};
        result = runChain(runner, {typedNode("vision.capture", {})});
        QCOMPARE(result.errorMessage, QStringLiteral("vision.capture failed"));
        fakes.artifactResult.error = QStringLiteral("vision.capture frame is empty");
        result = runChain(runner, {typedNode("vision.capture", {})});
        QCOMPARE(result.errorMessage, QStringLiteral("vision.capture frame is empty"));
        QCOMPARE(lastStep(result).actionSummary, QStringLiteral("format=png"));
    }

    void uiParse()
    {
        ServiceFakes fakes;
        KorvanZizoRunner runner;
        fakes.install(runner);
        KorvanZizoRunResult result = runChain(runner, {typedNode("ui.parse", json(R"({"roi":null})"))});
        QCOMPARE(result.errorMessage, QStringLiteral("ui.parse must not contain roi"));
        QCOMPARE(fakes.uiParseCalls, 0);

        fakes.uiResult.errorMessage = QStringLiteral("ui.parse hierarchy has no usable nodes");
        fakes.uiResult.frameSize = QSize(1080, 1920);
        result = runChain(runner, {typedNode("ui.parse", {})});
        KorvanZizoStepDetail step = lastStep(result);
        QCOMPARE(step.outcome, int(OutcomeNoResult));
        QCOMPARE(step.actionSummary, QStringLiteral("items=0"));
        QCOMPARE(step.actionData.value("items").toArray(), QJsonArray());
        QCOMPARE(step.frameSize, QSize(1080, 1920));

        fakes.uiResult.items = {uiNode("OK", "android.widget.Button")};
        result = runChain(runner, {typedNode("ui.parse", {})});
        QCOMPARE(result.errorMessage, QStringLiteral("ui.parse hierarchy has no usable nodes"));
        QCOMPARE(lastStep(result).actionData, QJsonObject());

        fakes.uiResult.errorMessage.clear();
        result = runChain(runner, {typedNode("ui.parse", {})});
        step = lastStep(result);
        QCOMPARE(step.outcome, int(OutcomeSuccess));
        QCOMPARE(step.actionSummary, QStringLiteral("items=1"));
        const QJsonArray items = result.nodeOutputs.value("n0").data.value("items").toArray();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.at(0).toObject().value("className").toString(), QStringLiteral("android.widget.Button"));
    }

    void uiFind_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("text");
        QTest::newRow("contains ignores case")
            << QByteArray(R"({"selector":{"conditions":[{"field":"text","op":"contains","value":"OK"}]}})")
            << int(OutcomeSuccess) << "conditions=text contains OK matches=3";
        QTest::newRow("empty op is contains")
            << QByteArray(R"({"selector":{"conditions":[{"field":"text","op":"","value":"Next"}]}})")
            << int(OutcomeSuccess) << "conditions=text  Next matches=1";
        QTest::newRow("two conditions")
            << QByteArray(R"({"selector":{"conditions":[{"field":"text","op":"contains","value":"OK"},
                                                        {"field":"className","op":"equals","value":"android.widget.Button"}]}})")
            << int(OutcomeSuccess) << "conditions=text contains OK && className equals android.widget.Button matches=2";
        QTest::newRow("nothing matches")
            << QByteArray(R"({"selector":{"conditions":[{"field":"text","op":"equals","value":"Cancel"}]}})")
            << int(OutcomeNoResult) << "conditions=text equals Cancel matches=0";
        QTest::newRow("selector as text") << QByteArray(R"({"selector":"text=OK"})") << int(OutcomeFailure)
                                          << "ui.find selector is empty";
        QTest::newRow("number value")
            << QByteArray(R"({"selector":{"conditions":[{"field":"text","op":"equals","value":5}]}})")
            << int(OutcomeFailure) << "ui.find selector is empty";
        QTest::newRow("bad field")
            << QByteArray(R"({"selector":{"conditions":[{"field":"label","op":"exists"}]}})") << int(OutcomeFailure)
            << "ui.find selector field is invalid";
        QTest::newRow("bad op")
            << QByteArray(R"({"selector":{"conditions":[{"field":"text","op":"like","value":"a"}]}})")
            << int(OutcomeFailure) << "ui.find selector op is invalid";
    }
    void uiFind()
    {
        QFETCH(QByteArray, params);
        QFETCH(int, outcome);
        QFETCH(QString, text);
        ServiceFakes fakes;
        KorvanZizoRunner runner;
        fakes.install(runner);
        fakes.uiResult.items = {uiNode("ok, continue", "android.widget.Button"), uiNode("Next", "android.view.View"),
                                uiNode("OK", "android.widget.TextView"), uiNode("Book", "android.widget.Button")};
        const KorvanZizoRunResult result = runChain(runner, {typedNode("ui.find", json(params))});
        const KorvanZizoStepDetail step = lastStep(result);
        QCOMPARE(step.outcome, outcome);
        QCOMPARE(fakes.uiParseCalls, 1);
        if (outcome == OutcomeFailure) {
            QCOMPARE(step.errorMessage, text);
            return;
        }
        QCOMPARE(step.actionSummary, text);
        const int matches = text.section(QLatin1Char('='), -1).toInt();
        QCOMPARE(step.actionData.value("items").toArray().size(), matches);
        QCOMPARE(step.actionData.value("type").toString(), QStringLiteral("ui.find"));
    }

    void uiFindReportsTheHierarchyBeforeTheSelector()
    {
        ServiceFakes fakes;
        KorvanZizoRunner runner;
        fakes.install(runner);
        fakes.uiResult.errorMessage = QStringLiteral("ui.parse uiautomator dump failed: boom");
        KorvanZizoRunResult result = runChain(runner, {typedNode("ui.find", json(R"({"selector":5})"))});
        QCOMPARE(result.errorMessage, QStringLiteral("ui.parse uiautomator dump failed: boom"));
        // An empty hierarchy still lets a bad selector speak.
        fakes.uiResult.errorMessage = QStringLiteral("ui.parse hierarchy has no usable nodes");
        result = runChain(runner, {typedNode("ui.find", json(R"({"selector":5})"))});
        QCOMPARE(result.errorMessage, QStringLiteral("ui.find selector is empty"));
        result = runChain(runner, {typedNode("ui.find", json(R"({"selector":{"conditions":[{"field":"id","op":"exists"}]}})"))});
        QCOMPARE(lastStep(result).outcome, int(OutcomeNoResult));
        QCOMPARE(lastStep(result).actionSummary, QStringLiteral("conditions=id exists  matches=0"));
    }
};

QTEST_GUILESS_MAIN(TestZizoVisionNodes)
#include "tst_zizovisionnodes.moc"
