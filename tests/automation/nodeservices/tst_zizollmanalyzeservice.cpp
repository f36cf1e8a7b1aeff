#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "app/LanguageModelCatalog.h"
#include "automation/KorvanZizoArtifact.h"
#include "automation/nodeservices/KorvanZizoLlmAnalyzeService.h"
#include "automation/nodeservices/KorvanZizoLlmProviderProtocol.h"
#include "support/KorvanTestMain.h"
#include "support/LogCapture.h"
#include "support/RecordingHttpServer.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkRequest>
#include <QtTest/QTest>

using namespace KorvanZizo;
using KorvanTest::HttpAnswer;
using KorvanTest::RecordedHttpRequest;

namespace {

const QString kApiKey = QStringLiteral("sk-test-4f9e2c");
const QString kStatusAnswer = QStringLiteral("{\"status\":\"OK\"}");

QJsonObject field(const QString &name, const QString &type, const QString &description = {})
{
    QJsonObject object{{QStringLiteral("name"), name}, {QStringLiteral("type"), type}};
    if (!description.isEmpty())
        object.insert(QStringLiteral("description"), description);
    return object;
}

KorvanZizoLlmAnalyzeRequest textRequest(const QString &instruction, const QString &text, const QJsonArray &fields = {})
{
    KorvanZizoLlmAnalyzeRequest request;
    request.mode = QLatin1String(kLlmTextAnalyzeNode);
    request.instruction = instruction;
    request.text = text;
    request.outputFields = fields;
    return request;
}

QJsonObject bodyOf(const RecordedHttpRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

class TestZizoLlmAnalyzeService : public QObject
{
    Q_OBJECT

private:
    KorvanTest::RecordingHttpServer m_server;
    QTemporaryDir m_dir;

    KorvanZizoLlmRuntimeConfig config(const QString &provider, const QString &model = QStringLiteral("gpt-6-astra"))
    {
        KorvanZizoLlmRuntimeConfig config;
        config.provider = provider;
        config.apiKey = QStringLiteral("  ") + kApiKey + QStringLiteral(" ");
        config.model = model;
        config.imageInputSupported = true;
        config.endpointBaseUrl = AppConfig::instance()->getAutomationRuntimeLlmBaseUrlForProvider(provider);
        return config;
    }

    void answerAll(const HttpAnswer &openAi, const HttpAnswer &claude, const HttpAnswer &deepSeek)
    {
        m_server.answer(QStringLiteral("/v1/responses"), openAi);
        m_server.answer(QStringLiteral("/v1/messages"), claude);
        m_server.answer(QStringLiteral("/v1/chat/completions"), deepSeek);
    }

    void answerAll(const QString &answer)
    {
        answerAll(HttpAnswer::openAiResponse(answer), HttpAnswer::claudeMessage(answer),
                  HttpAnswer::deepSeekCompletion(answer));
    }

    QJsonObject imageArtifact(const QString &name, const QByteArray &bytes, const QString &mimeType)
    {
        QFile file(QDir(m_dir.path()).filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(bytes);
        file.close();
        KorvanZizoArtifact artifact = artifactFromFile(file.fileName(), {}, {});
        artifact.mimeType = mimeType;
        return artifactToJson(artifact);
    }


private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_server.listen());
        // Every provider is reached at the recording server, as a user would
        // point Korvan at a compatible interface of their own.
        const QString address = m_server.baseUrl().toString() + QStringLiteral("/");
        for (const QString &provider : LanguageModelCatalog::providers())
            AppConfig::instance()->setAutomationRuntimeLlmBaseUrlForProvider(provider, address);
    }

    void init()
    {
        m_server.clear();
        answerAll(kStatusAnswer);
    }

    void cleanup() { KorvanLogging::setDiagnosticsEnabled(false); }

    void providerInterfaces_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("normalised");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("finishReason");
        QTest::newRow("claude with blanks") << " Claude " << "claude" << "/v1/messages" << "end_turn";
        QTest::newRow("unknown") << "mistral" << "openai" << "/v1/responses" << "completed";
        QTest::newRow("empty") << "" << "openai" << "/v1/responses" << "completed";
        QTest::newRow("deepseek") << "DeepSeek" << "deepseek" << "/v1/chat/completions" << "stop";
    }
    void providerInterfaces()
    {
        QFETCH(QString, provider);
        QFETCH(QString, normalised);
        QFETCH(QString, path);
        QFETCH(QString, finishReason);
        const KorvanZizoActionResult result = executeLlmAnalyze(
            textRequest(QStringLiteral("Judge"), QStringLiteral("all good"), {field(QStringLiteral("status"), QStringLiteral("string"))}),
            config(provider, QStringLiteral(" some-model ")));
        QVERIFY2(result.success, qPrintable(result.error));
        QCOMPARE(result.elapsedMs, qint64(0));
        QCOMPARE(result.output.value(QStringLiteral("structured")).toObject(),
                 QJsonObject({{QStringLiteral("status"), QStringLiteral("OK")}}));
        QCOMPARE(result.output.value(QStringLiteral("provider")).toString(), normalised);
        QCOMPARE(result.output.value(QStringLiteral("model")).toString(), QStringLiteral("some-model"));
        QCOMPARE(result.output.value(QStringLiteral("finishReason")).toString(), finishReason);

        const RecordedHttpRequest sent = m_server.onlyRequest();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.path(), path);
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        if (normalised == QLatin1String("claude")) {
            QCOMPARE(sent.header("x-api-key"), kApiKey.toUtf8());
            QCOMPARE(sent.header("anthropic-version"), QByteArray("2023-06-01"));
            QVERIFY(!sent.hasHeader("Authorization"));
        } else {
            QCOMPARE(sent.header("Authorization"), "Bearer " + kApiKey.toUtf8());
            QVERIFY(!sent.hasHeader("x-api-key"));
        }

        // Only the members of each interface are sent: no temperature, no system message.
        const QJsonObject body = bodyOf(sent);
        QCOMPARE(body.value(QStringLiteral("model")).toString(), QStringLiteral("some-model"));
        const QStringList keys = body.keys();
        if (normalised == QLatin1String("openai")) {
            QCOMPARE(keys, QStringList({"input", "max_output_tokens", "model"}));
            QCOMPARE(body.value(QStringLiteral("max_output_tokens")).toInt(), 2000);
            const QJsonObject message = body.value(QStringLiteral("input")).toArray().first().toObject();
            QCOMPARE(message.value(QStringLiteral("role")).toString(), QStringLiteral("user"));
            const QJsonArray content = message.value(QStringLiteral("content")).toArray();
            QCOMPARE(content.size(), 1);
            QCOMPARE(content.first().toObject().value(QStringLiteral("type")).toString(), QStringLiteral("input_text"));
        } else if (normalised == QLatin1String("claude")) {
            QCOMPARE(keys, QStringList({"max_tokens", "messages", "model"}));
            QCOMPARE(body.value(QStringLiteral("max_tokens")).toInt(), 2000);
            const QJsonArray content =
                body.value(QStringLiteral("messages")).toArray().first().toObject().value(QStringLiteral("content")).toArray();
            QCOMPARE(content.first().toObject().value(QStringLiteral("type")).toString(), QStringLiteral("text"));
        } else {
            QCOMPARE(keys, QStringList({"max_tokens", "messages", "model", "response_format"}));
            QCOMPARE(body.value(QStringLiteral("response_format")).toObject(),
                     QJsonObject({{QStringLiteral("type"), QStringLiteral("json_object")}}));
            const QJsonObject message = body.value(QStringLiteral("messages")).toArray().first().toObject();
            QVERIFY(message.value(QStringLiteral("content")).isString());
        }
    }

    void rawIsTheWholeResponse()
    {
        const KorvanZizoActionResult result =
            executeLlmAnalyze(textRequest(QStringLiteral("x"), QStringLiteral("y")), config(QStringLiteral("claude")));
        QVERIFY2(result.success, qPrintable(result.error));
        const QJsonObject raw = result.output.value(QStringLiteral("raw")).toObject();
        QCOMPARE(raw.value(QStringLiteral("id")).toString(), QStringLiteral("msg_1"));
        QCOMPARE(raw.value(QStringLiteral("role")).toString(), QStringLiteral("assistant"));
    }

    void checksBeforeSending_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("apiKey");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("imageNode");
        QTest::addColumn<bool>("imageInputSupported");
        QTest::addColumn<QString>("message");
        QTest::newRow("key before model") << "" << " " << "" << false << true << "openai API key is empty";
        QTest::newRow("model") << " CLAUDE" << "k" << "  " << false << true << "claude model is empty";
        QTest::newRow("image unsupported before deepseek")
            << "deepseek" << "k" << "deepseek-v4-pro" << true << false
            << "Selected runtime LLM model does not support image input.";
        QTest::newRow("deepseek image") << "deepseek" << "k" << "deepseek-v4-pro" << true << true
                                        << "DeepSeek runtime LLM image analysis is not supported.";
        QTest::newRow("deepseek image model from settings") << "deepseek" << "k" << "" << true << false
                                                            << "deepseek model is empty";
    }
    void checksBeforeSending()
    {
        QFETCH(QString, provider);
        QFETCH(QString, apiKey);
        QFETCH(QString, model);
        QFETCH(bool, imageNode);
        QFETCH(bool, imageInputSupported);
        QFETCH(QString, message);
        KorvanZizoLlmRuntimeConfig settings = config(provider, model);
        settings.apiKey = apiKey;
        settings.imageInputSupported = imageInputSupported;
        KorvanZizoLlmAnalyzeRequest request = textRequest(QStringLiteral("x"), QStringLiteral("y"));
        if (imageNode) {
            request.mode = QLatin1String(kLlmImageAnalyzeNode);
            request.image = imageArtifact(QStringLiteral("frame.png"), "png-bytes", {});
        }
        const KorvanZizoActionResult result = executeLlmAnalyze(request, settings);
        QVERIFY(!result.success);
        QCOMPARE(result.error, message);
        QVERIFY(result.output.isEmpty());
        QCOMPARE(m_server.connectionCount(), 0);
    }

    void promptSections()
    {
        QJsonObject described = field(QStringLiteral(" status "), QStringLiteral(" string "), QStringLiteral(" Outcome "));
        described.insert(QStringLiteral("example"), QStringLiteral("OK"));
        QJsonObject boxed = field(QStringLiteral("box"), QString());
        boxed.insert(QStringLiteral("example"), QJsonObject{{QStringLiteral("x"), 0.5}});
        QJsonObject flag{{QStringLiteral("name"), QStringLiteral("flag")}, {QStringLiteral("example"), true}};
        const QJsonObject nameless{{QStringLiteral("type"), QStringLiteral("string")}};
        const QJsonArray fields{described, field(QStringLiteral("score"), QStringLiteral("integer")), boxed, flag, nameless};
        answerAll(QStringLiteral("{\"status\":\"OK\",\"score\":2.5,\"box\":{},\"flag\":false,\"extra\":1}"));

        const KorvanZizoActionResult result = executeLlmAnalyze(
            textRequest(QStringLiteral("  Read the score.  "), QStringLiteral(" 42 points\n"), fields),
            config(QStringLiteral("openai")));
        // The nameless field stays out of the prompt and fails the node after the answer.
        QVERIFY(!result.success);
        QCOMPARE(result.error, QStringLiteral("llm outputFields item is missing name"));

        const QJsonObject part = bodyOf(m_server.onlyRequest())
                                     .value(QStringLiteral("input")).toArray().first().toObject()
                                     .value(QStringLiteral("content")).toArray().first().toObject();
        const QString expected = QStringLiteral(
            "Task instruction:\nRead the score.\n\n"
            "Input text:\n 42 points\n\n\n"
            "Return only one valid JSON object as the final answer. Do not wrap it in markdown.\n\n"
            "Required top-level output fields. All listed fields are required:\n"
            "- status (string): Outcome Example: \"OK\"\n"
            "- score (integer)\n"
            "- box Example: {\"x\":0.5}\n"
            "- flag Example: true");
        QCOMPARE(part.value(QStringLiteral("text")).toString(), expected);
        QCOMPARE(llmPromptText(textRequest(QStringLiteral("  Read the score.  "), QStringLiteral(" 42 points\n"), fields)),
                 expected);
    }

    void withoutFieldsAnyObjectPasses()
    {
        answerAll(QStringLiteral("{\"anything\":[1,2]}"));
        const KorvanZizoActionResult result =
            executeLlmAnalyze(textRequest(QStringLiteral("Do"), QStringLiteral("it")), config(QStringLiteral("deepseek")));
        QVERIFY2(result.success, qPrintable(result.error));
        const QString prompt = bodyOf(m_server.onlyRequest())
                                   .value(QStringLiteral("messages")).toArray().first().toObject()
                                   .value(QStringLiteral("content")).toString();
        QVERIFY2(prompt.endsWith(QStringLiteral("Do not wrap it in markdown.")), qPrintable(prompt));
    }

    void imageGoesBeforeTheText_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("mediaType");
        QTest::newRow("openai, type by default") << "openai" << " " << "image/png";
        QTest::newRow("claude, type of the artifact") << "claude" << " image/jpeg " << "image/jpeg";
    }
    void imageGoesBeforeTheText()
    {
        QFETCH(QString, provider);
        QFETCH(QString, mimeType);
        QFETCH(QString, mediaType);
        const QByteArray bytes("\x89PNG\r\n\x1a\nimage-bytes\x00\xff", 21);
        KorvanZizoLlmAnalyzeRequest request;
        request.mode = QLatin1String(kLlmImageAnalyzeNode);
        request.instruction = QStringLiteral("Where is the button?");
        request.text = QStringLiteral("not used by image nodes");
        request.image = imageArtifact(QStringLiteral("shot.png"), bytes, mimeType);
        const KorvanZizoActionResult result = executeLlmAnalyze(request, config(provider));
        QVERIFY2(result.success, qPrintable(result.error));

        const QJsonObject body = bodyOf(m_server.onlyRequest());
        const QString base64 = QString::fromLatin1(bytes.toBase64());
        QJsonArray content;
        QString prompt;
        if (provider == QLatin1String("openai")) {
            content = body.value(QStringLiteral("input")).toArray().first().toObject().value(QStringLiteral("content")).toArray();
            QCOMPARE(content.size(), 2);
            QCOMPARE(content.at(0).toObject(), QJsonObject({{QStringLiteral("type"), QStringLiteral("input_image")},
                                                            {QStringLiteral("image_url"),
                                                             QStringLiteral("data:%1;base64,%2").arg(mediaType, base64)}}));
            QCOMPARE(content.at(1).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("input_text"));
        } else {
            content = body.value(QStringLiteral("messages")).toArray().first().toObject().value(QStringLiteral("content")).toArray();
            QCOMPARE(content.size(), 2);
            const QJsonObject source = content.at(0).toObject().value(QStringLiteral("source")).toObject();
            QCOMPARE(content.at(0).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("image"));
            QCOMPARE(source, QJsonObject({{QStringLiteral("type"), QStringLiteral("base64")},
                                          {QStringLiteral("media_type"), mediaType},
                                          {QStringLiteral("data"), base64}}));
            QCOMPARE(content.at(1).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("text"));
        }
        prompt = content.at(1).toObject().value(QStringLiteral("text")).toString();
        QVERIFY(prompt.startsWith(QStringLiteral("Task instruction:\nWhere is the button?\n\nReturn only")));
        QVERIFY(!prompt.contains(QStringLiteral("Input text")));
    }

    void imageArtifactIsChecked()
    {
        KorvanZizoLlmAnalyzeRequest request;
        request.mode = QLatin1String(kLlmImageAnalyzeNode);
        request.image = imageArtifact(QStringLiteral("blank.png"), QByteArray(), {});
        KorvanZizoActionResult result = executeLlmAnalyze(request, config(QStringLiteral("openai")));
        QCOMPARE(result.error,
                 QStringLiteral("llm.imageAnalyze artifact is invalid: automation artifact file is empty: blank.png"));

        // Past 20 MiB the file is refused before it is read (a sparse file here).
        QFile big(QDir(m_dir.path()).filePath(QStringLiteral("big.png")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(20 * 1024 * 1024 + 1));
        big.close();
        request.image = artifactToJson(artifactFromFile(big.fileName(), {}, {}));
        result = executeLlmAnalyze(request, config(QStringLiteral("claude")));
        QVERIFY(!result.success);
        QCOMPARE(result.error, QStringLiteral("llm.imageAnalyze artifact is larger than 20 MiB: big.png"));
        QCOMPARE(m_server.connectionCount(), 0);
    }

    void providerErrorStatus_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("excerpt");
        QTest::newRow("long body") << (QByteArray("  ") + QByteArray(5000, 'r')) << (QString(1200, QLatin1Char('r')) + QStringLiteral("..."));
        QTest::newRow("exactly 1200") << QByteArray(1200, 'q') << QString(1200, QLatin1Char('q'));
        QTest::newRow("short body") << QByteArray("\n {\"error\":\"slow down\"} \n") << QStringLiteral("{\"error\":\"slow down\"}");
    }
    void providerErrorStatus()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, excerpt);
        m_server.answer(QStringLiteral("/v1/responses"), HttpAnswer::text(429, body));
        const KorvanZizoActionResult result =
            executeLlmAnalyze(textRequest(QStringLiteral("x"), QStringLiteral("y")), config(QStringLiteral("openai")));
        QVERIFY(!result.success);
        QCOMPARE(result.error, QStringLiteral("llm.textAnalyze provider request failed: HTTP 429\n") + excerpt);
        QVERIFY(result.output.isEmpty());
        // Exactly one request: no retry.
        QCOMPARE(m_server.requests().size(), 1);
    }

    void answers_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("fenced") << "claude" << "```json\n{\"status\":\"OK\"}\n```"
                                << "llm.textAnalyze structured output is not valid JSON: ";
        QTest::newRow("prose around") << "openai" << "Sure! {\"status\":\"OK\"}"
                                      << "llm.textAnalyze structured output is not valid JSON: ";
        QTest::newRow("array") << "deepseek" << "[{\"status\":\"OK\"}]"
                               << "llm.textAnalyze structured output is not valid JSON: ";
        QTest::newRow("blank") << "deepseek" << "  \n " << "llm.textAnalyze returned empty content";
        QTest::newRow("missing field") << "openai" << "{\"other\":1}"
                                       << "llm structured output is missing required field: status";
        QTest::newRow("wrong type") << "claude" << "{\"status\":5}" << "llm structured output field type mismatch: status";
        QTest::newRow("answer with blanks") << "openai" << "\n  {\"status\":\"OK\"}  \n" << "";
    }
    void answers()
    {
        QFETCH(QString, provider);
        QFETCH(QString, reply);
        QFETCH(QString, message);
        answerAll(reply);
        const KorvanZizoActionResult result = executeLlmAnalyze(
            textRequest(QStringLiteral("x"), QStringLiteral("y"), {field(QStringLiteral("status"), QStringLiteral("string"))}),
            config(provider));
        if (message.isEmpty()) {
            QVERIFY2(result.success, qPrintable(result.error));
            return;
        }
        QVERIFY(!result.success);
        QVERIFY(result.output.isEmpty());
        if (message.endsWith(QLatin1String(": ")))
            QVERIFY2(result.error.startsWith(message) && result.error.size() > message.size(), qPrintable(result.error));
        else
            QCOMPARE(result.error, message);
    }

    void responseShapes()
    {
        // The convenience member wins when present and is taken as it is.
        answerAll(HttpAnswer::openAiResponse(QStringLiteral("{\"a\":1}"), true), HttpAnswer::claudeMessage({}),
                  HttpAnswer::text(200, "not json"));
        KorvanZizoActionResult result =
            executeLlmAnalyze(textRequest(QStringLiteral("x"), QStringLiteral("y")), config(QStringLiteral("openai")));
        QVERIFY2(result.success, qPrintable(result.error));
        QCOMPARE(result.output.value(QStringLiteral("structured")).toObject().value(QStringLiteral("a")).toInt(), 1);

        result = executeLlmAnalyze(textRequest(QStringLiteral("x"), QStringLiteral("y")), config(QStringLiteral("deepseek")));
        QCOMPARE(result.error, QStringLiteral("llm.textAnalyze provider response is not valid JSON"));

        // Several text blocks are joined with line feeds; other block types are skipped.
        const QJsonArray blocks{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), QStringLiteral("{\"a\":")}},
                                QJsonObject{{QStringLiteral("type"), QStringLiteral("tool_use")}, {QStringLiteral("text"), QStringLiteral("junk")}},
                                QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), QStringLiteral("2}")}}};
        m_server.answer(QStringLiteral("/v1/messages"), HttpAnswer::json(QJsonObject{{QStringLiteral("content"), blocks}}));
        result = executeLlmAnalyze(textRequest(QStringLiteral("x"), QStringLiteral("y")), config(QStringLiteral("claude")));
        QVERIFY2(result.success, qPrintable(result.error));
        QCOMPARE(result.output.value(QStringLiteral("structured")).toObject().value(QStringLiteral("a")).toInt(), 2);
        QCOMPARE(result.output.value(QStringLiteral("finishReason")).toString(), QString());

        m_server.answer(QStringLiteral("/v1/chat/completions"),
                        HttpAnswer::json(QJsonObject{{QStringLiteral("choices"), QJsonArray()}}));
        result = executeLlmAnalyze(textRequest(QStringLiteral("x"), QStringLiteral("y")), config(QStringLiteral("deepseek")));
        QCOMPARE(result.error, QStringLiteral("llm.textAnalyze returned empty content"));
    }

    void fieldTypes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("accepted");
        const auto point = [](const QJsonValue &x, const QJsonValue &y) {
            return QJsonValue(QJsonObject{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}});
        };
        const auto rect = [](double x, double y, double width, double height) {
            return QJsonValue(QJsonObject{{QStringLiteral("x"), x}, {QStringLiteral("y"), y},
                                          {QStringLiteral("width"), width}, {QStringLiteral("height"), height}});
        };
        QTest::newRow("string") << "string" << QJsonValue(QStringLiteral("s")) << true;
        QTest::newRow("string refuses a number") << "string" << QJsonValue(1) << false;
        QTest::newRow("number") << "number" << QJsonValue(-3.5) << true;
        QTest::newRow("number refuses a numeric text") << "number" << QJsonValue(QStringLiteral("5")) << false;
        QTest::newRow("integer takes a fraction") << "integer" << QJsonValue(2.5) << true;
        QTest::newRow("boolean") << "boolean" << QJsonValue(false) << true;
        QTest::newRow("boolean refuses 0") << "boolean" << QJsonValue(0) << false;
        QTest::newRow("object") << "object" << QJsonValue(QJsonObject()) << true;
        QTest::newRow("array") << "array" << QJsonValue(QJsonArray()) << true;
        QTest::newRow("array refuses an object") << "array" << QJsonValue(QJsonObject()) << false;
        QTest::newRow("null") << "null" << QJsonValue(QJsonValue::Null) << true;
        QTest::newRow("null refuses a text") << "null" << QJsonValue(QString()) << false;
        QTest::newRow("point") << "point" << point(0.5, 1) << true;
        QTest::newRow("point x 1.2") << "point" << point(1.2, 0.5) << false;
        QTest::newRow("point text") << "point" << point(QStringLiteral("0.5"), 0.5) << false;
        QTest::newRow("point missing y") << "point" << QJsonValue(QJsonObject{{QStringLiteral("x"), 0.1}}) << false;
        QTest::newRow("rect") << "rect" << rect(0.5, 0, 0.5, 1) << true;
        QTest::newRow("rect width 0") << "rect" << rect(0.1, 0.1, 0, 0.5) << false;
        QTest::newRow("rect past the edge") << "rect" << rect(0.6, 0, 0.5, 0.5) << false;
        QTest::newRow("rect negative") << "rect" << rect(-0.1, 0, 0.5, 0.5) << false;
        QTest::newRow("rect of an array") << "rect" << QJsonValue(QJsonArray{0, 0, 1, 1}) << false;
        QTest::newRow("case matters: any value") << "String" << QJsonValue(7) << true;
        QTest::newRow("no type: any value") << "" << QJsonValue(QJsonValue::Null) << true;
    }
    void fieldTypes()
    {
        QFETCH(QString, type);
        QFETCH(QJsonValue, value);
        QFETCH(bool, accepted);
        QString error;
        const bool valid = validateLlmStructuredOutput(QJsonObject{{QStringLiteral("v"), value}},
                                                       {field(QStringLiteral(" v "), QStringLiteral(" ") + type)}, &error);
        QCOMPARE(valid, accepted);
        if (!accepted)
            QCOMPARE(error, QStringLiteral("llm structured output field type mismatch: v"));
    }

    void timeLimit()
    {
        // 500 ms is raised to the 1000 ms floor: a reply after 700 ms arrives in time.
        m_server.answer(QStringLiteral("/v1/responses"), HttpAnswer::openAiResponse(kStatusAnswer).withDelay(700));
        KorvanZizoLlmRuntimeConfig settings = config(QStringLiteral("openai"));
        settings.timeoutMs = 500;
        KorvanZizoActionResult result = executeLlmAnalyze(textRequest(QStringLiteral("x"), QStringLiteral("y")), settings);
        QVERIFY2(result.success, qPrintable(result.error));

        m_server.answer(QStringLiteral("/v1/responses"), HttpAnswer::neverAnswer());
        QElapsedTimer clock;
        clock.start();
        result = executeLlmAnalyze(textRequest(QStringLiteral("x"), QStringLiteral("y")), settings);
        QVERIFY(!result.success);
        QCOMPARE(result.error, QStringLiteral("llm.textAnalyze timed out after 1000 ms"));
        QVERIFY2(clock.elapsed() >= 990, qPrintable(QString::number(clock.elapsed())));
    }

    void requestRefusesHttp2()
    {
        for (const QString &provider : {QStringLiteral("openai"), QStringLiteral("claude"), QStringLiteral("deepseek")}) {
            const QNetworkRequest request =
                llmProviderNetworkRequest(provider, llmProviderEndpoint(provider, {}), kApiKey);
            QCOMPARE(request.attribute(QNetworkRequest::Http2AllowedAttribute).toBool(), false);
            QCOMPARE(request.url().scheme(), QStringLiteral("https"));
        }
        QCOMPARE(llmProviderEndpoint(QStringLiteral("claude"), {}).path(), QStringLiteral("/v1/messages"));
        QCOMPARE(llmProviderEndpoint(QStringLiteral("openai"), QStringLiteral("http://h:1/proxy/")).toString(),
                 QStringLiteral("http://h:1/proxy/v1/responses"));
    }

    void keyStaysOutOfLogsAndMessages()
    {
        KorvanLogging::setDiagnosticsEnabled(true);
        KorvanTest::LogCapture log;
        KorvanZizoActionResult result =
            executeLlmAnalyze(textRequest(QStringLiteral("x"), QStringLiteral("y")), config(QStringLiteral("claude")));
        QVERIFY2(result.success, qPrintable(result.error));
        // A provider that echoes the key in its error body.
        m_server.answer(QStringLiteral("/v1/messages"),
                        HttpAnswer::text(401, "invalid x-api-key: " + kApiKey.toUtf8()));
        result = executeLlmAnalyze(textRequest(QStringLiteral("x"), QStringLiteral("y")), config(QStringLiteral("claude")));
        QVERIFY(!result.success);
        QVERIFY2(!result.error.contains(kApiKey), qPrintable(result.error));
        QVERIFY(result.error.endsWith(QStringLiteral("invalid x-api-key: <redacted>")));

        const QStringList lines = log.lines();
        QVERIFY(!lines.isEmpty());
        bool requestLine = false;
        bool errorLine = false;
        bool responseLine = false;
        for (const QString &line : lines) {
            QVERIFY2(!line.contains(kApiKey), qPrintable(line));
            if (line.startsWith(QStringLiteral("automation llm provider request"))) {
                requestLine = true;
                QVERIFY2(line.contains(QStringLiteral("endpointHost \"127.0.0.1\"")), qPrintable(line));
                QVERIFY2(line.contains(QStringLiteral("http2Allowed false")), qPrintable(line));
            }
            errorLine |= line.startsWith(QStringLiteral("automation llm provider http error"));
            responseLine |= line.startsWith(QStringLiteral("automation llm analyze response"));
        }
        QVERIFY(requestLine);
        QVERIFY(errorLine);
        QVERIFY(responseLine);
    }

    void transportFailures()
    {
        m_server.answer(QStringLiteral("/v1/responses"), HttpAnswer::dropConnection());
        KorvanZizoActionResult result =
            executeLlmAnalyze(textRequest(QStringLiteral("x"), QStringLiteral("y")), config(QStringLiteral("openai")));
        QVERIFY(!result.success);
        QVERIFY(!result.error.isEmpty());
        QVERIFY(!result.error.startsWith(QStringLiteral("llm.")));

        m_server.answer(QStringLiteral("/v1/responses"), HttpAnswer::text(200, QByteArray(17 * 1024 * 1024, ' ')));
        result = executeLlmAnalyze(textRequest(QStringLiteral("x"), QStringLiteral("y")), config(QStringLiteral("openai")));
        QCOMPARE(result.error, QStringLiteral("llm.textAnalyze provider response exceeds 16 MiB"));
    }
};

KORVAN_TEST_MAIN(TestZizoLlmAnalyzeService)
#include "tst_zizollmanalyzeservice.moc"
