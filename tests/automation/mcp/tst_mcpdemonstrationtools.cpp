// The zizo.demonstration.* tools through the official MCP SDK client, with
// the recognition-training worker replaced by a runner that records what it
// was asked and answers as the test says.

#include "ZizoToolsFixture.h"

#include "automation/mcp/KorvanMcpZizoDemonstrations.h"
#include "support/KorvanGuiTestMain.h"

#include <QtCore/QBuffer>
#include <QtCore/QMutex>
#include <QtCore/QSemaphore>
#include <QtCore/QStandardPaths>
#include <QtGui/QImage>

#include <atomic>
#include <memory>

using namespace KorvanZizo;
using namespace McpDeviceTest;

namespace {

// What the runner was asked, and what it answers.
struct Recorder
{
    QMutex lock;
    QList<std::pair<QString, QJsonObject>> asked;
    PlannerDemonstrationOperationResult answer{true, {}, {}};

    PlannerDemonstrationOperationResult run(const QString &operation, const QJsonObject &data)
    {
        const QMutexLocker locker(&lock);
        asked.append({operation, data});
        return answer;
    }
    std::pair<QString, QJsonObject> last()
    {
        const QMutexLocker locker(&lock);
        return asked.value(asked.size() - 1);
    }
};

QString appData()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestMcpDemonstrationTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { setPlannerDemonstrationOperationRunner({}); }

    // The requests the three tools send: the roots under the application
    // data folder, then the arguments as given, with the defaults filled.
    void requests()
    {
        Recorder recorder;
        setPlannerDemonstrationOperationRunner(
            [&recorder](const QString &operation, const QJsonObject &data) { return recorder.run(operation, data); });
        Fixture fixture;
        ZizoFarm farm(fixture);
        QVERIFY(farm.setUp({}, 0));
        const QString library = appData() + "/recognition-training/agents";
        const QString jobs = appData() + "/recognition-training/analysis-jobs";

        const struct
        {
            const char *tool;
            QJsonObject arguments;
            const char *operation;
            QJsonObject data;
        } cases[] = {
            {"zizo.demonstration.list", {}, "LibraryList",
             {{"libraryRoot", library}, {"jobsRoot", jobs}, {"projectId", QJsonValue::Null}}},
            {"zizo.demonstration.list", {{"projectId", "p1"}}, "LibraryList",
             {{"libraryRoot", library}, {"jobsRoot", jobs}, {"projectId", "p1"}}},
            {"zizo.demonstration.get_context", {{"projectId", "p1"}, {"demonstrationId", "demo-1"}}, "PrepareIdentity",
             {{"libraryRoot", library}, {"jobsRoot", jobs}, {"projectId", "p1"}, {"demonstrationId", "demo-1"}}},
            {"zizo.demonstration.get_context", {}, "PrepareIdentity", {{"libraryRoot", library}, {"jobsRoot", jobs}}},
            {"zizo.demonstration.get_frame", {{"projectId", "p1"}, {"demonstrationId", "demo-1"}}, "Frame",
             {{"libraryRoot", library}, {"projectId", "p1"}, {"demonstrationId", "demo-1"}, {"frameIndex", QJsonValue::Null},
              {"atUs", QJsonValue::Null}, {"maxDimension", 960}, {"maxBytes", 524288}}},
            // Nothing is checked here; the worker refuses what it cannot serve.
            {"zizo.demonstration.get_frame",
             {{"projectId", 5}, {"frameIndex", 3}, {"atUs", 1500000}, {"maxDimension", 5000}, {"maxBytes", "small"}}, "Frame",
             {{"libraryRoot", library}, {"projectId", 5}, {"frameIndex", 3}, {"atUs", 1500000}, {"maxDimension", 5000},
              {"maxBytes", "small"}}},
        };
        for (const auto &c : cases) {
            recorder.answer = {true, QJsonObject{{"success", false}, {"projects", QJsonArray()}}, {}};
            const QJsonObject answer = farm.client.call(c.tool, c.arguments);
            const auto [operation, data] = recorder.last();
            QCOMPARE(operation, QString::fromLatin1(c.operation));
            QCOMPARE(data, c.data);
            if (QLatin1String(c.tool) != QLatin1String("zizo.demonstration.get_frame")) {
                // The worker's data with "success" true.
                QCOMPARE(answer.value("isError").toBool(), false);
                QCOMPARE(answer.value("structuredContent").toObject(), json(R"({"success": true, "projects": []})"));
            }
        }
    }

    // Every failure is one of two fixed texts with the code; the worker's own
    // words and paths never reach the agent.
    void failures()
    {
        Recorder recorder;
        setPlannerDemonstrationOperationRunner(
            [&recorder](const QString &operation, const QJsonObject &data) { return recorder.run(operation, data); });
        Fixture fixture;
        ZizoFarm farm(fixture);
        QVERIFY(farm.setUp({}, 0));

        const QString busy = QStringLiteral("The Recognition Training runtime remained busy for 15 seconds.");
        const QString unreadable = QStringLiteral("Unable to read the requested demonstration data.");
        const struct
        {
            const char *code;
            QString message;
        } cases[] = {
            {"runtime_busy", busy},
            {"RUNTIME_BUSY", unreadable},
            {"identity_not_found", unreadable},
            {"process_failed", unreadable},
            {"", unreadable},
        };
        for (const char *tool : {"zizo.demonstration.list", "zizo.demonstration.get_context", "zizo.demonstration.get_frame"}) {
            for (const auto &c : cases) {
                recorder.answer = {false, QJsonObject{{"message", "Traceback in /home/user/secret/worker.py"}},
                                   QString::fromLatin1(c.code)};
                const QJsonObject answer = farm.client.call(tool, {{"projectId", "p"}, {"demonstrationId", "d"}, {"frameIndex", 0}});
                QCOMPARE(errorText(answer), c.message);
                QCOMPARE(answer.value("content").toArray().size(), 1);
                QCOMPARE(answer.value("structuredContent").toObject(),
                         (QJsonObject{{"success", false}, {"errorCode", c.code}, {"errorMessage", c.message}}));
            }
        }
    }

    void frameAnswer()
    {
        QImage frame(64, 120, QImage::Format_RGB888);
        frame.fill(QColor(200, 10, 10));
        Recorder recorder;
        recorder.answer = {true,
                           QJsonObject{{"frameIndex", 3}, {"timestampUs", 100000}, {"width", 1080}, {"height", 2400},
                                       {"image", QJsonObject{{"mimeType", "image/png"}, {"width", 64}, {"height", 120},
                                                             {"base64", QString::fromLatin1(pngBytes(frame).toBase64())}}}},
                           {}};
        setPlannerDemonstrationOperationRunner(
            [&recorder](const QString &operation, const QJsonObject &data) { return recorder.run(operation, data); });
        Fixture fixture;
        ZizoFarm farm(fixture);
        QVERIFY(farm.setUp({}, 0));

        const QJsonObject answer = farm.client.call("zizo.demonstration.get_frame",
                                                    {{"projectId", "p"}, {"demonstrationId", "d"}, {"frameIndex", 3}});
        QCOMPARE(answer.value("isError").toBool(), false);
        const QJsonArray content = answer.value("content").toArray();
        QCOMPARE(content.size(), 2);
        const QJsonObject structured = answer.value("structuredContent").toObject();
        QCOMPARE(structured, json(R"({"success": true, "frameIndex": 3, "timestampUs": 100000, "width": 1080, "height": 2400,
                                      "image": {"mimeType": "image/png", "width": 64, "height": 120}})"));
        QCOMPARE(parsedJson(content.at(0).toObject().value("text").toString()), structured);
        const QJsonObject item = content.at(1).toObject();
        QCOMPARE(item.value("type").toString(), "image");
        QCOMPARE(item.value("mimeType").toString(), "image/png");
        const QImage decoded = QImage::fromData(QByteArray::fromBase64(item.value("data").toString().toLatin1()), "PNG");
        QCOMPARE(decoded.convertToFormat(QImage::Format_RGB888), frame);
    }

    // A worker that waits on the runtime blocks a pool thread, never the
    // server: another client's ping is answered meanwhile.
    void waitingWorkerLeavesTheServerFree()
    {
        // Shared with the pool thread, which may outlive a failed check.
        struct Worker
        {
            QSemaphore release;
            std::atomic<bool> waiting{false};
            std::atomic<bool> finished{false};
        };
        const auto worker = std::make_shared<Worker>();
        const int limitMs = KorvanTest::scaledMs(15000);
        setPlannerDemonstrationOperationRunner([worker, limitMs](const QString &, const QJsonObject &) {
            worker->waiting = true;
            const bool released = worker->release.tryAcquire(1, limitMs);
            worker->finished = true;
            return PlannerDemonstrationOperationResult{false, {}, released ? QStringLiteral("runtime_busy") : QString()};
        });
        Fixture fixture;
        ZizoFarm farm(fixture);
        QVERIFY(farm.setUp({}, 0));
        SdkClient other;
        QVERIFY(other.startHttp(fixture.server));

        farm.client.send({QJsonObject{{"tool", "zizo.demonstration.list"}, {"arguments", QJsonObject()}}});
        QVERIFY(QTest::qWaitFor([worker] { return worker->waiting.load(); }, kWaitMs));
        QCOMPARE(other.run({QJsonObject{{"method", "ping"}}}), (QJsonArray{QJsonObject()}));
        QVERIFY(!worker->finished);
        worker->release.release();
        const QJsonObject answer = farm.client.receive().at(0).toObject();
        QCOMPARE(errorText(answer), "The Recognition Training runtime remained busy for 15 seconds.");
    }

    // Until the training runtime is installed, every tool says it is missing.
    void defaultRunner()
    {
        Fixture fixture;
        ZizoFarm farm(fixture);
        QVERIFY(farm.setUp({}, 0));
        for (const char *tool : {"zizo.demonstration.list", "zizo.demonstration.get_context", "zizo.demonstration.get_frame"}) {
            QCOMPARE(farm.client.structured(tool, {{"projectId", "p"}, {"demonstrationId", "d"}, {"atUs", 0}}),
                     json(R"({"success": false, "errorCode": "runtime_unavailable",
                              "errorMessage": "Unable to read the requested demonstration data."})"));
        }
    }
};

KORVAN_GUI_TEST_MAIN(TestMcpDemonstrationTools)
#include "tst_mcpdemonstrationtools.moc"
