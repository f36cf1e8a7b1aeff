#include "automation/KorvanZizoValueOperands.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <cmath>

using namespace KorvanZizo;

namespace {

QJsonValue json(const char *text)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    return document.array().at(0);
}

KorvanZizoNodeOutput output(const QString &id, int status, const QJsonObject &data)
{
    KorvanZizoNodeOutput record;
    record.nodeId = id;
    record.status = status;
    record.data = data;
    return record;
}

// Outputs of earlier nodes that the cases below refer to.
KorvanZizoNodeOutputTable table()
{
    const QJsonObject scanData = json(R"({"type": "vision.match", "score": 0.5,
        "best": {"score": 0.9, "center": {"x": 0.25, "y": 0.75}, "rect": {"x": 0.2, "y": 0.4, "width": 0.2, "height": 0.1}},
        "items": [{"name": "a"}, {"name": "b"}],
        "flat": {"x": 0.3, "y": 0.6, "width": 0, "height": 0.1},
        "far": {"x": 1.5, "y": 0.5}})").toObject();
    KorvanZizoNodeOutputTable outputs;
    outputs.insert("scan", output("scan", StatusSuccess, scanData));
    outputs.insert("empty", output("empty", StatusNoResult, QJsonObject{{"type", "vision.ocr"}, {"results", QJsonArray()}}));
    outputs.insert("candidate", output("candidate", StatusCandidate, QJsonObject{{"v", 1}}));
    outputs.insert("broken", output("broken", StatusFailure, QJsonObject{{"v", 1}}));
    outputs.insert("halted", output("halted", StatusStopped, QJsonObject{{"v", 1}}));
    outputs.insert("skipped", output("skipped", StatusSkipped, QJsonObject{{"v", 1}}));
    return outputs;
}

} // namespace

class TestZizoValueOperands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valueOperands_data()
    {
        QTest::addColumn<QString>("operand");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("bare string") << R"("hello")" << R"("hello")" << "";
        QTest::newRow("bare number") << "4" << "4" << "";
        QTest::newRow("bare array") << "[1,2]" << "[1,2]" << "";
        QTest::newRow("value without source") << R"({"value": 7})" << "7" << "";
        QTest::newRow("non-text source") << R"({"source": 3, "value": 7})" << "7" << "";
        QTest::newRow("literal") << R"({"source": " literal ", "value": {"a": 1}})" << R"({"a":1})" << "";
        QTest::newRow("blank-padded nodeOutput")
            << R"({"source": " nodeOutput ", "nodeId": " scan ", "path": " best.score "})" << "0.9" << "";
        QTest::newRow("data prefix") << R"({"source": "nodeOutput", "nodeId": "scan", "path": "data.best.score"})" << "0.9" << "";
        QTest::newRow("dollar") << R"({"source": "nodeOutput", "nodeId": "candidate", "path": "$"})" << R"({"v":1})" << "";
        QTest::newRow("data alone") << R"({"source": "nodeOutput", "nodeId": "candidate", "path": "data"})" << R"({"v":1})" << "";
        QTest::newRow("trailing point") << R"({"source": "nodeOutput", "nodeId": "candidate", "path": "data."})" << R"({"v":1})" << "";
        QTest::newRow("doubled points") << R"({"source": "nodeOutput", "nodeId": "scan", "path": "..best..score"})" << "0.9" << "";
        QTest::newRow("array index") << R"({"source": "nodeOutput", "nodeId": "scan", "path": "data.items.1"})" << R"({"name":"b"})" << "";
        QTest::newRow("noResult output") << R"({"source": "nodeOutput", "nodeId": "empty", "path": "data.results"})" << "[]" << "";
        QTest::newRow("missing nodeId") << R"({"source": "nodeOutput", "path": "data"})" << ""
                                        << "Value nodeOutput operand must contain nodeId and path";
        QTest::newRow("blank path") << R"({"source": "nodeOutput", "nodeId": "scan", "path": "  "})" << ""
                                    << "Value nodeOutput operand must contain nodeId and path";
        QTest::newRow("unknown source") << R"({"source": " template ", "value": "x"})" << ""
                                        << "Unsupported value operand source: template";
        QTest::newRow("source case") << R"({"source": "NodeOutput", "nodeId": "scan", "path": "data"})" << ""
                                     << "Unsupported value operand source: NodeOutput";
        QTest::newRow("no record") << R"({"source": "nodeOutput", "nodeId": "later", "path": "data"})" << ""
                                   << "Referenced node output is missing: later";
        QTest::newRow("failed node") << R"({"source": "nodeOutput", "nodeId": "broken", "path": "data"})" << ""
                                     << "Referenced node output is not usable: broken";
        QTest::newRow("stopped node") << R"({"source": "nodeOutput", "nodeId": "halted", "path": "data"})" << ""
                                      << "Referenced node output is not usable: halted";
        QTest::newRow("skipped node") << R"({"source": "nodeOutput", "nodeId": "skipped", "path": "data"})" << ""
                                      << "Referenced node output is not usable: skipped";
        QTest::newRow("missing member") << R"({"source": "nodeOutput", "nodeId": "scan", "path": " data.best.Score "})" << ""
                                        << "Referenced node output path is missing: data.best.Score";
        QTest::newRow("index past end") << R"({"source": "nodeOutput", "nodeId": "scan", "path": "data.items.2"})" << ""
                                        << "Referenced node output array index is invalid: 2";
        QTest::newRow("negative index") << R"({"source": "nodeOutput", "nodeId": "scan", "path": "data.items.-1"})" << ""
                                        << "Referenced node output array index is invalid: -1";
        QTest::newRow("text index") << R"({"source": "nodeOutput", "nodeId": "scan", "path": "data.items.x"})" << ""
                                    << "Referenced node output array index is invalid: x";
        QTest::newRow("length is no index") << R"({"source": "nodeOutput", "nodeId": "scan", "path": "data.items.length"})" << ""
                                            << "Referenced node output array index is invalid: length";
        QTest::newRow("huge index") << R"({"source": "nodeOutput", "nodeId": "scan", "path": "items.4294967297"})" << ""
                                    << "Referenced node output array index is invalid: 4294967297";
        QTest::newRow("below scalar") << R"({"source": "nodeOutput", "nodeId": "scan", "path": "data.score.value"})" << ""
                                      << "Referenced node output path cannot enter scalar value: data.score.value";
    }
    void valueOperands()
    {
        QFETCH(QString, operand);
        QFETCH(QString, value);
        QFETCH(QString, error);
        QJsonValue resolved(QStringLiteral("untouched"));
        QString message;
        const bool ok = resolveValueOperand(json(operand.toUtf8().constData()), table(), &resolved, &message);
        QCOMPARE(ok, error.isEmpty());
        QCOMPARE(message, error);
        if (ok)
            QCOMPARE(resolved, json(value.toUtf8().constData()));
        else
            QCOMPARE(resolved, QJsonValue(QStringLiteral("untouched")));
        // Without an error slot the failure is silent and the answer the same.
        QCOMPARE(resolveValueOperand(json(operand.toUtf8().constData()), table(), nullptr), ok);
    }

    void emptyPathOnARecord()
    {
        QString message;
        QVERIFY(!readNodeOutputPath(table().value("scan"), "  ", nullptr, &message));
        QCOMPARE(message, QStringLiteral("Referenced node output path is empty"));
    }

    void textOperands()
    {
        QString text = QStringLiteral("untouched");
        QVERIFY(resolveTextOperand(json(R"({"source": "literal"})"), table(), &text));
        QCOMPARE(text, QString());
        QVERIFY(resolveTextOperand(json(R"({"source": "nodeOutput", "nodeId": "scan", "path": "best.center"})"), table(), &text));
        QCOMPARE(text, QStringLiteral(R"({"x":0.25,"y":0.75})"));
        QVERIFY(resolveTextOperand(json("true"), table(), &text));
        QCOMPARE(text, QStringLiteral("true"));
        QString message;
        QVERIFY(!resolveTextOperand(json(R"({"source": "nodeOutput", "nodeId": "nobody", "path": "x"})"), table(), &text, &message));
        QCOMPARE(message, QStringLiteral("Referenced node output is missing: nobody"));
    }

    void parameterSnapshot()
    {
        const QJsonValue params = json(R"({"plain": 1,
            "good": {"source": "nodeOutput", "nodeId": "scan", "path": "data.best.score"},
            "bad": {"source": "nodeOutput", "nodeId": "broken", "path": "data"},
            "undefinedLiteral": {"source": "literal"},
            "nested": {"list": [{"source": "nodeOutput", "nodeId": "nobody", "path": "data"}, 5,
                                {"source": "literal", "value": "x"}]}})");
        const QJsonObject snapshot = resolveParameterOperands(params, table()).toObject();
        QCOMPARE(snapshot, json(R"({"plain": 1, "good": 0.9, "nested": {"list": [null, 5, "x"]}})").toObject());
    }

    void positions_data()
    {
        QTest::addColumn<QString>("params");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<QString>("error");
        QTest::newRow("rect centre") << R"({"positionFrom": {"nodeId": "scan", "path": "data.best.rect"}})" << 0.3 << 0.45 << "";
        QTest::newRow("rect corner") << R"({"positionFrom": {"nodeId": "scan", "path": "data.best.rect", "anchor": {"x": 1, "y": 1}}})"
                                     << 0.4 << 0.5 << "";
        QTest::newRow("empty anchor is the centre")
            << R"({"positionFrom": {"nodeId": "scan", "path": "data.best.rect", "anchor": {}}})" << 0.3 << 0.45 << "";
        QTest::newRow("point ignores anchor")
            << R"({"positionFrom": {"nodeId": " scan ", "path": " data.best.center ", "anchor": {"x": 9}}})" << 0.25 << 0.75 << "";
        QTest::newRow("flat rect used as point") << R"({"positionFrom": {"nodeId": "scan", "path": "data.flat"}})" << 0.3 << 0.6 << "";
        QTest::newRow("anchor outside")
            << R"({"positionFrom": {"nodeId": "scan", "path": "data.best.rect", "anchor": {"x": 1.2, "y": 0.5}}})" << 0.0 << 0.0
            << "Referenced node output anchor must be ratio x/y in 0..1: data.best.rect";
        QTest::newRow("anchor without y")
            << R"({"positionFrom": {"nodeId": "scan", "path": "data.best.rect", "anchor": {"x": 0.5}}})" << 0.0 << 0.0
            << "Referenced node output anchor must be ratio x/y in 0..1: data.best.rect";
        QTest::newRow("missing nodeId") << R"({"positionFrom": {"path": "data.best"}})" << 0.0 << 0.0
                                        << "positionFrom must contain nodeId and path";
        QTest::newRow("no positionFrom object") << R"({"positionFrom": "scan"})" << 0.0 << 0.0
                                                << "positionFrom must contain nodeId and path";
        QTest::newRow("no record") << R"({"positionFrom": {"nodeId": "later", "path": "data.best"}})" << 0.0 << 0.0
                                   << "Referenced node output is missing: later";
        QTest::newRow("not usable") << R"({"positionFrom": {"nodeId": "broken", "path": "data.v"}})" << 0.0 << 0.0
                                    << "Referenced node output is not usable: broken";
        QTest::newRow("without data") << R"({"positionFrom": {"nodeId": "scan", "path": "best.center"}})" << 0.0 << 0.0
                                      << "Referenced node output path must start with data: best.center";
        QTest::newRow("dollar") << R"({"positionFrom": {"nodeId": "scan", "path": "$"}})" << 0.0 << 0.0
                                << "Referenced node output path must start with data: $";
        QTest::newRow("missing member") << R"({"positionFrom": {"nodeId": "scan", "path": "data.worst.center"}})" << 0.0 << 0.0
                                        << "Referenced node output path is missing: data.worst.center";
        QTest::newRow("bad index") << R"({"positionFrom": {"nodeId": "scan", "path": "data.items.5"}})" << 0.0 << 0.0
                                   << "Referenced node output array index is invalid: data.items.5";
        QTest::newRow("below scalar") << R"({"positionFrom": {"nodeId": "scan", "path": "data.score.x"}})" << 0.0 << 0.0
                                      << "Referenced node output path is not an object: data.score.x";
        QTest::newRow("length is a number") << R"({"positionFrom": {"nodeId": "scan", "path": "data.items.length"}})" << 0.0
                                            << 0.0 << "Referenced node output path is not a ratio point or rect: data.items.length";
        QTest::newRow("point outside") << R"({"positionFrom": {"nodeId": "scan", "path": "data.far"}})" << 0.0 << 0.0
                                       << "Referenced node output path is not a ratio point or rect: data.far";
        QTest::newRow("object without point") << R"({"positionFrom": {"nodeId": "scan", "path": "data.items.0"}})" << 0.0 << 0.0
                                              << "Referenced node output path is not a ratio point or rect: data.items.0";
    }
    void positions()
    {
        QFETCH(QString, params);
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(QString, error);
        const PositionReference reference = parsePositionFrom(json(params.toUtf8().constData()).toObject());
        QPointF point(-1, -1);
        QString message;
        const bool ok = resolvePositionFrom(reference, table(), &point, &message);
        QCOMPARE(message, error);
        QCOMPARE(ok, error.isEmpty());
        if (ok) {
            QCOMPARE(point.x(), x);
            QCOMPARE(point.y(), y);
        }
    }

    void parsedAnchors()
    {
        const PositionReference absent = parsePositionFrom(json(R"({"positionFrom": {"nodeId": "a", "path": "p"}})").toObject());
        QCOMPARE(absent.anchorX, 0.5);
        QCOMPARE(absent.anchorY, 0.5);
        const PositionReference partial =
            parsePositionFrom(json(R"({"positionFrom": {"nodeId": "a", "path": "p", "anchor": {"x": 0.1, "y": "0.2"}}})").toObject());
        QCOMPARE(partial.anchorX, 0.1);
        QVERIFY(std::isnan(partial.anchorY));
    }

    void isolationTargets()
    {
        KorvanZizoNodeOutput detect = output("d", StatusSuccess, json(R"({"best": {"modelId": "m", "className": "coin",
            "center": {"x": 0.25, "y": 0.5}, "rect": {"x": 0.2, "y": 0.4, "width": 0.1, "height": 0.2}}})").toObject());
        NavigationIsolationTarget other;
        other.modelId = "m";
        other.className = "gem";
        other.screenPoint = QPointF(0.25, 0.5);
        NavigationIsolationTarget match = other;
        match.className = "coin";
        match.mapId = "kept";
        detect.isolationTargets = {other, match};
        const auto fromCenter = findIsolationTarget("data.best.center", detect);
        QVERIFY(fromCenter.has_value());
        QCOMPARE(fromCenter->mapId, QStringLiteral("kept"));
        QVERIFY(findIsolationTarget("data.best.rect", detect).has_value());
        QVERIFY(!findIsolationTarget("data.best.Center", detect).has_value());
        detect.isolationTargets[1].screenPoint = QPointF(0.25, 0.51);
        QVERIFY(!findIsolationTarget("data.best.center", detect).has_value());
    }

    void ratioReaders()
    {
        const QPointF missing = readRatioPoint(json(R"({"position": {"x": 0.5}})").toObject(), "position");
        QCOMPARE(missing.x(), 0.5);
        QVERIFY(std::isnan(missing.y()));
        QVERIFY(!isRatioPoint(missing.x(), missing.y()));
        QVERIFY(isRatioPoint(0.0, 1.0));
        QVERIFY(!isRatioPoint(-0.01, 0.5));
        const QRectF rect = readRatioRect(json(R"({"x": 0.1, "y": 0.2, "width": 0.3})").toObject());
        QCOMPARE(rect.x(), 0.1);
        QVERIFY(std::isnan(rect.height()));
    }
};

KORVAN_TEST_MAIN(TestZizoValueOperands)
#include "tst_zizovalueoperands.moc"
