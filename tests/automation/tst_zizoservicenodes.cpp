// http.request, asset.template, file.asset, llm.textAnalyze and
// llm.imageAnalyze against recording service fakes; artifacts are real files.

#include "ZizoServiceFakes.h"

#include "automation/KorvanZizoArtifact.h"
#include "automation/KorvanZizoHttpNodes.h"
#include "automation/KorvanZizoLlmNodes.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace KorvanZizo;
using namespace ZizoTest;

namespace {

// The JSON texts below spell "//" as "\/\/" and a quote inside a string as
// \u0022: moc misreads either inside a raw string literal and loses the class.
QJsonArray jsonArray(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).array();
}

QString compact(const QJsonValue &value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

QString stepText(const KorvanZizoStepDetail &step)
{
    return QStringList{step.actionSummary, step.errorMessage, compact(step.inputData), compact(step.runtimeParams),
                       compact(step.actionData), compact(step.metadata)}
        .join(QLatin1Char('\n'));
}

} // namespace

class TestZizoServiceNodes : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // An artifact service like the device run's for file.asset: the named
    // file, checked before it is handed on.
    void installFileArtifacts(KorvanZizoRunner &runner)
    {
        runner.setArtifactCallback([](const QJsonObject &node) {
            const QString path = node.value("params").toObject().value("path").toString().trimmed();
            KorvanZizoActionResult result;
            if (path.isEmpty()) {
                result.error = QStringLiteral("file.asset path is empty");
                return result;
            }
            const KorvanZizoArtifact artifact = artifactFromFile(
                path, QJsonObject{{"kind", "file.asset"}, {"nodeId", node.value("id")}}, QString());
            if (!validateArtifactFile(artifact, &result.error))
                return result;
            result.success = true;
            result.output = QJsonObject{{"artifact", artifactToJson(artifact)}};
            return result;
        });
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(m_dir.path()).filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void httpRequestFields_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QByteArray>("fields");
        QTest::newRow("method trimmed and upper-cased")
            << QByteArray(R"({"url":" http:\/\/h/x ","method":" post "})") << ""
            << QByteArray(R"({"method":"POST","url":"http:\/\/h/x","bodyType":"none","body":"","headers":[],"timeoutMs":10000,"parts":[]})");
        QTest::newRow("method as number")
            << QByteArray(R"({"url":"http:\/\/h","method":5,"bodyType":" JSON ","body":" {} ","timeoutMs":2.9})") << ""
            << QByteArray(R"({"method":"GET","url":"http:\/\/h","bodyType":"json","body":" {} ","headers":[],"timeoutMs":2,"parts":[]})");
        QTest::newRow("headers as object, timeout as text")
            << QByteArray(R"({"url":"http:\/\/h","headers":{"A":"b"},"timeoutMs":"x"})") << ""
            << QByteArray(R"({"method":"GET","url":"http:\/\/h","bodyType":"none","body":"","headers":[],"timeoutMs":10000,"parts":[]})");
        QTest::newRow("negative timeout")
            << QByteArray(R"({"url":"http:\/\/h","headers":[{"name":"A","value":"b"}],"timeoutMs":-1})") << ""
            << QByteArray(R"({"method":"GET","url":"http:\/\/h","bodyType":"none","body":"","headers":[{"name":"A","value":"b"}],"timeoutMs":0,"parts":[]})");
        QTest::newRow("bodyValue none becomes json")
            << QByteArray(R"({"url":"http:\/\/h","body":"x","bodyValue":{"value":{"a":1}}})") << ""
            << QByteArray(R"({"method":"GET","url":"http:\/\/h","bodyType":"json","body":"{\u0022value\u0022:{\u0022a\u0022:1}}","headers":[],"timeoutMs":10000,"parts":[]})");
        QTest::newRow("bodyValue text")
            << QByteArray(R"({"url":"http:\/\/h","bodyType":"text","bodyValue":{"value":{"a":1}}})") << ""
            << QByteArray(R"({"method":"GET","url":"http:\/\/h","bodyType":"text","body":"{\u0022a\u0022:1}","headers":[],"timeoutMs":10000,"parts":[]})");
        QTest::newRow("bodyValue null")
            << QByteArray(R"({"url":"http:\/\/h","bodyValue":null})") << ""
            << QByteArray(R"({"method":"GET","url":"http:\/\/h","bodyType":"json","body":"{\u0022value\u0022:null}","headers":[],"timeoutMs":10000,"parts":[]})");
        QTest::newRow("multipart ignores bodyValue")
            << QByteArray(R"({"url":"http:\/\/h","method":"post","bodyType":"multipart","bodyValue":1,
                             "parts":[{"name":" n ","type":" TEXT ","value":3},{"name":"f","type":"text"}]})") << ""
            << QByteArray(R"({"method":"POST","url":"http:\/\/h","bodyType":"multipart","body":"","headers":[],"timeoutMs":10000,
                             "parts":[{"name":"n","type":"text","value":"3"},{"name":"f","type":"text","value":""}]})");
        QTest::newRow("no url") << QByteArray(R"({"url":"  "})") << "http.request url is empty" << QByteArray();
        QTest::newRow("xml") << QByteArray(R"({"url":"http:\/\/h","bodyType":" XML "})")
                             << "http.request bodyType is unsupported: xml" << QByteArray();
        QTest::newRow("part without name")
            << QByteArray(R"({"url":"http:\/\/h","bodyType":"multipart","parts":[5]})")
            << "http.request multipart part name is empty" << QByteArray();
        QTest::newRow("part of another type")
            << QByteArray(R"({"url":"http:\/\/h","bodyType":"multipart","parts":[{"name":"a","type":"File"}]})")
            << "http.request multipart part type is unsupported: file" << QByteArray();
        QTest::newRow("text part from a node that did not run")
            << QByteArray(R"({"url":"http:\/\/h","bodyType":"multipart",
                             "parts":[{"name":"a","type":"text","value":{"source":"nodeOutput","nodeId":"gone","path":"data.x"}}]})")
            << "Referenced node output is missing: gone" << QByteArray();
        QTest::newRow("bodyValue from a node that did not run")
            << QByteArray(R"({"url":"http:\/\/h","bodyValue":{"source":"nodeOutput","nodeId":"gone","path":"data.x"}})")
            << "Referenced node output is missing: gone" << QByteArray();
    }
    void httpRequestFields()
    {
        QFETCH(QByteArray, params);
        QFETCH(QString, error);
        QFETCH(QByteArray, fields);
        ServiceFakes fakes;
        KorvanZizoRunner runner;
        fakes.install(runner);
        const KorvanZizoRunResult result = runChain(runner, {typedNode("http.request", json(params))});
        if (!error.isEmpty()) {
            QCOMPARE(result.errorMessage, error);
            QVERIFY(fakes.actionCalls.isEmpty());
            return;
        }
        QVERIFY2(result.success, qPrintable(result.errorMessage));
        QCOMPARE(fakes.actionCalls.size(), 1);
        const KorvanZizoActionRequest &request = fakes.actionCalls.at(0);
        QCOMPARE(request.kind, quint32(20));
        const QJsonObject actual{{"method", request.method},       {"url", request.url},
                                 {"bodyType", request.bodyType},   {"body", request.body},
                                 {"headers", request.headers},     {"timeoutMs", double(request.timeoutMs)},
                                 {"parts", request.parts}};
        QCOMPARE(compact(actual), compact(json(fields)));
        QCOMPARE(lastStep(result).actionSummary, request.method + QLatin1Char(' ') + request.url);
    }

    void httpWithoutExecutorOrMessage()
    {
        ServiceFakes fakes;
        KorvanZizoRunner runner;
        KorvanZizoRunResult result = runChain(runner, {typedNode("http.request", json(R"({"url":"http:\/\/h"})"))});
        QCOMPARE(result.errorMessage, QStringLiteral("http.request executor is not configured"));
        fakes.install(runner);
        fakes.actionAnswer = [](const KorvanZizoActionRequest &) { return KorvanZizoActionResult(); };
        result = runChain(runner, {typedNode("http.request", json(R"({"url":"http:\/\/h"})"))});
        QCOMPARE(result.errorMessage, QStringLiteral("http.request action failed"));
        fakes.actionAnswer = [](const KorvanZizoActionRequest &) {
            KorvanZizoActionResult failed;
            failed.error = QStringLiteral("http.request returned HTTP 503");
            failed.output = QJsonObject{{"statusCode", 503}};
            return failed;
        };
        result = runChain(runner, {typedNode("http.request", json(R"({"url":"http:\/\/h"})"))});
        QCOMPARE(result.errorMessage, QStringLiteral("http.request returned HTTP 503"));
    }

    void multipartArtifactParts()
    {
        const QString path = writeFile(QStringLiteral("report.JSON"), "{\"a\":1}");
        QVERIFY(!path.isEmpty());
        ServiceFakes fakes;
        KorvanZizoRunner runner;
        fakes.install(runner);
        installFileArtifacts(runner);
        QJsonObject file = typedNode("file.asset", QJsonObject{{"path", QStringLiteral(" %1 ").arg(path)}}, "file");
        QJsonObject upload = typedNode("http.request", json(R"({"url":"http:\/\/h/up","method":"POST","bodyType":"multipart",
            "parts":[{"name":"doc","type":"artifact","fileName":" r.json ","mimeType":" ",
                      "artifact":{"source":"nodeOutput","nodeId":"file","path":"data.artifact"}}]})"));
        KorvanZizoRunResult result = runChain(runner, {file, upload});
        QVERIFY2(result.success, qPrintable(result.errorMessage));
        const QJsonObject artifact = result.nodeOutputs.value("file").data.value("artifact").toObject();
        QCOMPARE(artifact.value("mimeType").toString(), QStringLiteral("application/json"));
        QCOMPARE(artifact.value("fileName").toString(), QStringLiteral("report.JSON"));
        QCOMPARE(artifact.value("sizeBytes"), QJsonValue(7));
        QCOMPARE(result.nodeOutputs.value("file").data.value("type").toString(), QStringLiteral("file.asset"));
        QCOMPARE(fakes.actionCalls.size(), 1);
        const QJsonArray parts = fakes.actionCalls.at(0).parts;
        QCOMPARE(compact(parts),
                 compact(QJsonArray{QJsonObject{{"name", "doc"}, {"type", "artifact"}, {"artifact", artifact},
                                                {"fileName", "r.json"}}}));

        // A text member of the artifact is no artifact.
        upload.insert("params", json(R"({"url":"http:\/\/h/up","bodyType":"multipart",
            "parts":[{"name":"doc","type":"artifact","artifact":{"source":"nodeOutput","nodeId":"file","path":"data.artifact.path"}}]})"));
        result = runChain(runner, {file, upload});
        QCOMPARE(result.errorMessage, QStringLiteral("http.request multipart artifact reference is invalid"));
        QCOMPARE(fakes.actionCalls.size(), 1);
    }

    void assetNodes()
    {
        ServiceFakes fakes;
        KorvanZizoRunner runner;
        KorvanZizoRunResult result = runChain(runner, {typedNode("asset.template", json(R"({"assetId":"a"})"))});
        QCOMPARE(result.errorMessage, QStringLiteral("artifact callback is not configured"));

        fakes.install(runner);
        result = runChain(runner, {typedNode("asset.template", json(R"({"assetId":"a"})"))});
        QCOMPARE(result.errorMessage, QStringLiteral("asset.template failed"));
        QCOMPARE(fakes.artifactCalls.at(0).value("params").toObject().value("assetId").toString(), QStringLiteral("a"));

        // The callback's message stands and the failure transition is taken.
        fakes.artifactResult.error = QStringLiteral("asset.template assetId is empty");
        QJsonObject failing = typedNode("asset.template", json(R"({"assetId":" "})"), "t");
        failing.insert("transitions", QJsonObject{{"failure", "after"}});
        result = runChain(runner, {failing, typedNode("test.none", {}, "after")});
        QCOMPARE(result.stepDetails.first().errorMessage, QStringLiteral("asset.template assetId is empty"));
        QCOMPARE(result.executedNodes, (QStringList{"t", "after"}));

        // A real, empty file is refused by the artifact check.
        installFileArtifacts(runner);
        const QString empty = writeFile(QStringLiteral("x.png"), QByteArray());
        result = runChain(runner, {typedNode("file.asset", QJsonObject{{"path", empty}})});
        QCOMPARE(result.errorMessage, QStringLiteral("automation artifact file is empty: x.png"));
        result = runChain(runner, {typedNode("file.asset", QJsonObject{{"path", "  "}})});
        QCOMPARE(result.errorMessage, QStringLiteral("file.asset path is empty"));
        const QString archive = writeFile(QStringLiteral("archive.tar.gz"), "gz");
        result = runChain(runner, {typedNode("file.asset", QJsonObject{{"path", archive}})});
        QVERIFY(result.success);
        QCOMPARE(lastStep(result).actionSummary, QString());
        QCOMPARE(result.nodeOutputs.value("n0").data.value("artifact").toObject().value("mimeType").toString(),
                 QStringLiteral("application/octet-stream"));
    }

    void httpSecretsStayInTheRequest()
    {
        ServiceFakes fakes;
        KorvanZizoRunner runner;
        fakes.install(runner);
        QList<KorvanZizoStepDetail> handedOut;
        runner.setStepDetailCallback([&handedOut](const KorvanZizoStepDetail &step) { handedOut.append(step); });
        const QString url = QStringLiteral("https://api.example.com/v1/items?token=tok3n");
        fakes.actionAnswer = [url](const KorvanZizoActionRequest &) {
            KorvanZizoActionResult failed;
            failed.error = QStringLiteral("Error transferring %1 - server replied: Forbidden").arg(url);
            failed.output = QJsonObject{{"url", url}, {"statusCode", 403}};
            return failed;
        };
        const QJsonObject params{{"url", url},
                                 {"headers", QJsonArray{QJsonObject{{"name", "Authorization"}, {"value", "Bearer s3cret"}}}}};
        KorvanZizoRunResult result;
        const QString logged = diagnosticsDuring([&] {
            result = runChain(runner, {typedNode("http.request", params)},
                              {{"settings", QJsonObject{{"runtimeLog", QJsonObject{{"showNodeRuntimeDetails", true}}}}}});
        });

        // The service gets the real values.
        QCOMPARE(fakes.actionCalls.size(), 1);
        QCOMPARE(fakes.actionCalls.at(0).url, url);
        QCOMPARE(fakes.actionCalls.at(0).headers.at(0).toObject().value("value").toString(), QStringLiteral("Bearer s3cret"));
        // Nothing else does.
        QVERIFY(!result.success);
        QCOMPARE(handedOut.size(), 1);
        for (const KorvanZizoStepDetail &step : {result.stepDetails.first(), handedOut.first()}) {
            const QString text = stepText(step);
            QVERIFY2(!text.contains("tok3n") && !text.contains("s3cret"), qPrintable(text));
            QCOMPARE(step.actionSummary, QStringLiteral("GET https://api.example.com/v1/items?<redacted>"));
        }
        QVERIFY(!result.errorMessage.contains("tok3n"));
        QVERIFY(result.errorMessage.startsWith("Error transferring https://api.example.com/v1/items?<redacted>"));
        QVERIFY(logged.contains("automation node finish"));
        QVERIFY2(!logged.contains("tok3n") && !logged.contains("s3cret"), qPrintable(logged));
    }

    void wrapJsonBodyValue()
    {
        QCOMPARE(KorvanZizo::wrapJsonBodyValue(QJsonValue(QJsonObject{{"a", 1}})), QStringLiteral(R"({"value":{"a":1}})"));
        QCOMPARE(KorvanZizo::wrapJsonBodyValue(QJsonValue("t")), QStringLiteral(R"({"value":"t"})"));
        QCOMPARE(KorvanZizo::wrapJsonBodyValue(QJsonValue()), QStringLiteral(R"({"value":null})"));
        QCOMPARE(KorvanZizo::wrapJsonBodyValue(QJsonValue(QJsonValue::Undefined)), QStringLiteral(R"({"value":null})"));
    }

    void llmOutputFields_data()
    {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QString>("error");
        QTest::newRow("case-sensitive names") << QByteArray(R"([{"name":"a","type":"string"},{"name":"A","type":"string","x":1}])")
                                              << "";
        QTest::newRow("underscore name") << QByteArray(R"([{"name":" _x1 ","type":" rect "}])") << "";
        QTest::newRow("duplicate") << QByteArray(R"([{"name":"a","type":"string"},{"name":"a","type":"number"}])")
                                   << "llm.textAnalyze outputFields duplicate field: a";
        QTest::newRow("leading digit") << QByteArray(R"([{"name":"2nd","type":"string"}])")
                                       << "llm.textAnalyze outputFields[0].name is invalid: 2nd";
        QTest::newRow("empty name") << QByteArray(R"([{"name":"ok","type":"point"},{"type":"string"}])")
                                    << "llm.textAnalyze outputFields[1].name is invalid: ";
        QTest::newRow("integer type") << QByteArray(R"([{"name":"a","type":"integer"}])")
                                      << "llm.textAnalyze outputFields[0].type is invalid: integer";
        QTest::newRow("capital type") << QByteArray(R"([{"name":"a","type":"String"}])")
                                      << "llm.textAnalyze outputFields[0].type is invalid: String";
        QTest::newRow("not an object") << QByteArray(R"([{"name":"a","type":"array"},"b"])")
                                       << "llm.textAnalyze outputFields[1] must be an object";
    }
    void llmOutputFields()
    {
        QFETCH(QByteArray, fields);
        QFETCH(QString, error);
        ServiceFakes fakes;
        KorvanZizoRunner runner;
        fakes.install(runner);
        fakes.llmResult = ServiceFakes::succeeded({{"structured", QJsonObject{{"a", "x"}}}});
        const QJsonArray declared = jsonArray(fields);
        QJsonObject params{{"instruction", "Summarise"}, {"textToAnalyze", "text"}, {"outputFields", declared}};
        const KorvanZizoRunResult result = runChain(runner, {typedNode("llm.textAnalyze", params)});
        if (!error.isEmpty()) {
            QCOMPARE(result.errorMessage, error);
            QVERIFY(fakes.llmCalls.isEmpty());
            KorvanZizoLlmAnalyzeRequest request;
            request.mode = QStringLiteral("llm.textAnalyze");
            QString direct;
            QVERIFY(!validateLlmOutputFields(request, declared, &direct));
            QCOMPARE(direct, error);
            return;
        }
        QVERIFY2(result.success, qPrintable(result.errorMessage));
        QCOMPARE(fakes.llmCalls.size(), 1);
        // Declarations pass untouched.
        QCOMPARE(fakes.llmCalls.at(0).outputFields, declared);
        QCOMPARE(lastStep(result).actionSummary,
                 QStringLiteral("mode=llm.textAnalyze outputFields=%1").arg(declared.size()));
        QCOMPARE(result.nodeOutputs.value("n0").data.value("structured").toObject().value("a").toString(),
                 QStringLiteral("x"));
    }

    void llmTextAnalyzeRequest()
    {
        ServiceFakes fakes;
        KorvanZizoRunner runner;
        KorvanZizoRunResult result =
            runChain(runner, {typedNode("llm.textAnalyze", json(R"({"instruction":" ","outputFields":5})"))});
        QCOMPARE(result.errorMessage, QStringLiteral("llm analyze callback is not configured"));

        fakes.install(runner);
        fakes.llmResult = ServiceFakes::succeeded();
        // No output fields: an empty array and a count of 0.
        result = runChain(runner, {typedNode("llm.textAnalyze", json(R"({"instruction":" Do ","textToAnalyze":{"value":3},"outputFields":null})"))});
        QVERIFY2(result.success, qPrintable(result.errorMessage));
        KorvanZizoLlmAnalyzeRequest request = fakes.llmCalls.last();
        QCOMPARE(request.mode, QStringLiteral("llm.textAnalyze"));
        QCOMPARE(request.instruction, QStringLiteral(" Do "));
        QCOMPARE(request.text, QStringLiteral("3"));
        QVERIFY(request.outputFields.isEmpty());
        QVERIFY(request.image.isEmpty());
        QCOMPARE(request.node.value("id").toString(), QStringLiteral("n0"));
        QCOMPARE(lastStep(result).actionSummary, QStringLiteral("mode=llm.textAnalyze outputFields=0"));

        // A blank instruction fails before textToAnalyze is read.
        result = runChain(runner, {typedNode("llm.textAnalyze",
                                             json(R"({"instruction":"  ","textToAnalyze":{"source":"nodeOutput","nodeId":"gone","path":"data"}})"))});
        QCOMPARE(result.errorMessage, QStringLiteral("llm.textAnalyze instruction is empty"));
        result = runChain(runner, {typedNode("llm.textAnalyze", json(R"({"instruction":"x","textToAnalyze":" "})"))});
        QCOMPARE(result.errorMessage, QStringLiteral("llm.textAnalyze textToAnalyze is empty"));
        result = runChain(runner, {typedNode("llm.textAnalyze", json(R"({"instruction":"x","textToAnalyze":"y","outputFields":"a"})"))});
        QCOMPARE(result.errorMessage, QStringLiteral("llm.textAnalyze outputFields must resolve to an array"));

        // OCR results travel as compact JSON.
        fakes.ocrResult.results = {{QStringLiteral("OK"), 91.0, QRect(QPoint(10, 20), QPoint(19, 29)), QPoint(15, 25)}};
        fakes.ocrResult.frameSize = QSize(100, 100);
        const QJsonObject ocr = typedNode("vision.ocr", json(R"({"roi":{"x":0,"y":0,"width":1,"height":1}})"), "ocr");
        result = runChain(runner, {ocr, typedNode("llm.textAnalyze", json(R"({"instruction":"Read",
            "textToAnalyze":{"source":"nodeOutput","nodeId":"ocr","path":"data.results"}})"))});
        QVERIFY2(result.success, qPrintable(result.errorMessage));
        request = fakes.llmCalls.last();
        QCOMPARE(request.text, compact(result.nodeOutputs.value("ocr").data.value("results")));
        QVERIFY(request.text.startsWith(QStringLiteral(R"([{"center":)")));

        fakes.llmResult = {};
        result = runChain(runner, {typedNode("llm.textAnalyze", json(R"({"instruction":"x","textToAnalyze":"y"})"))});
        QCOMPARE(result.errorMessage, QStringLiteral("llm.textAnalyze failed"));
        fakes.llmResult.error = QStringLiteral("OpenAI API key is empty");
        result = runChain(runner, {typedNode("llm.textAnalyze", json(R"({"instruction":"x","textToAnalyze":"y"})"))});
        QCOMPARE(result.errorMessage, QStringLiteral("OpenAI API key is empty"));
    }

    void llmImageAnalyzeRequest()
    {
        const QString path = writeFile(QStringLiteral("shot.png"), "png-bytes");
        ServiceFakes fakes;
        KorvanZizoRunner runner;
        fakes.install(runner);
        installFileArtifacts(runner);
        fakes.llmResult = ServiceFakes::succeeded({{"structured", QJsonObject()}, {"model", "m"}});
        const QJsonObject file = typedNode("file.asset", QJsonObject{{"path", path}}, "file");

        // An artifact object written straight into "image" is no operand.
        KorvanZizoRunResult result =
            runChain(runner, {file, typedNode("llm.imageAnalyze", QJsonObject{{"instruction", "Look"},
                                                                              {"image", QJsonObject{{"kind", "file"},
                                                                                                    {"path", path}}}})});
        QCOMPARE(result.errorMessage, QStringLiteral("llm.imageAnalyze image must resolve to an artifact object"));
        result = runChain(runner, {file, typedNode("llm.imageAnalyze",
                                                   json(R"({"instruction":"Look","image":{"source":"nodeOutput","nodeId":"nope","path":"data.artifact"}})"))});
        QCOMPARE(result.errorMessage, QStringLiteral("Referenced node output is missing: nope"));
        result = runChain(runner, {file, typedNode("llm.imageAnalyze", json(R"({"instruction":"","image":{}})"))});
        QCOMPARE(result.errorMessage, QStringLiteral("llm.imageAnalyze instruction is empty"));
        QVERIFY(fakes.llmCalls.isEmpty());

        result = runChain(runner, {file, typedNode("llm.imageAnalyze",
                                                   json(R"({"instruction":"Look","textToAnalyze":"ignored",
                                                            "image":{"source":"nodeOutput","nodeId":"file","path":"data.artifact"}})"))});
        QVERIFY2(result.success, qPrintable(result.errorMessage));
        const KorvanZizoLlmAnalyzeRequest request = fakes.llmCalls.last();
        QCOMPARE(request.mode, QStringLiteral("llm.imageAnalyze"));
        QCOMPARE(request.image, result.nodeOutputs.value("file").data.value("artifact").toObject());
        QCOMPARE(request.image.value("mimeType").toString(), QStringLiteral("image/png"));
        QVERIFY(request.text.isEmpty());
        QCOMPARE(result.nodeOutputs.value("n1").data.value("model").toString(), QStringLiteral("m"));
    }
};

QTEST_GUILESS_MAIN(TestZizoServiceNodes)
#include "tst_zizoservicenodes.moc"
