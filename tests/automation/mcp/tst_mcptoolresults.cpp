// The tool result encoders, the PNG image object, the prepared-work outcome
// and the naming and containment of profile files, on values and real files.

#include "automation/mcp/KorvanMcpZizoPreparedWork.h"
#include "automation/mcp/KorvanMcpZizoToolObjects.h"
#include "automation/mcp/McpProfileFiles.h"
#include "automation/mcp/McpToolResult.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtTest/QTest>

using namespace KorvanZizo;

namespace {

QJsonObject parsed(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString textOf(const QJsonObject &result, int index = 0)
{
    return result.value("content").toArray().at(index).toObject().value("text").toString();
}

QImage decodedPng(const QJsonObject &image)
{
    return QImage::fromData(QByteArray::fromBase64(image.value("base64").toString().toLatin1()), "PNG");
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QString sha1Prefix(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
}

} // namespace

class TestMcpToolResults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void successAndErrorForms()
    {
        const QJsonObject empty = mcpSuccessToolResult({});
        QCOMPARE(compact(empty), QByteArray(R"({"content":[{"text":"{}","type":"text"}],"isError":false,"structuredContent":{}})"));

        const struct
        {
            const char *structured;
            QString text;
        } errors[] = {
            {R"({"success":false})", "Tool call failed"},
            {R"({"success":false,"errorMessage":7})", "Tool call failed"},
            {R"({"success":false,"errorMessage":null})", "Tool call failed"},
            {R"({"success":false,"errorMessage":""})", ""},
            {R"({"success":false,"errorMessage":"broken","deviceSerial":"S"})", "broken"},
        };
        for (const auto &c : errors) {
            const QJsonObject result = mcpErrorToolResult(parsed(c.structured));
            QCOMPARE(textOf(result), c.text);
            QCOMPARE(result.value("isError").toBool(false), true);
            QCOMPARE(result.value("structuredContent").toObject(), parsed(c.structured));
        }

        // A "success" that is not the JSON true is a failure.
        QCOMPARE(mcpToolResult(parsed(R"({"success":"true","errorMessage":"x"})")).value("isError").toBool(), true);
        QCOMPARE(mcpToolResult(parsed(R"({"success":true})")).value("isError").toBool(true), false);
    }

    void bareErrorKeepsTwoMembers()
    {
        const QJsonObject failed = mcpToolResultWithBareError(
            parsed(R"({"success":false,"errorMessage":"Device is not connected in Korvan","deviceSerial":"S","profilePath":"/p"})"));
        QCOMPARE(failed.value("structuredContent").toObject(),
                 parsed(R"({"success":false,"errorMessage":"Device is not connected in Korvan"})"));
        QCOMPARE(textOf(failed), QStringLiteral("Device is not connected in Korvan"));
        QCOMPARE(failed.value("isError").toBool(), true);
        // Without a text message the text is empty, not the generic one.
        const QJsonObject noMessage = mcpToolResultWithBareError(parsed(R"({"deviceSerial":"S"})"));
        QCOMPARE(noMessage.value("structuredContent").toObject(), parsed(R"({"success":false,"errorMessage":""})"));
        QCOMPARE(textOf(noMessage), QString());
        const QJsonObject passed = parsed(R"({"success":true,"deviceSerial":"S"})");
        QCOMPARE(mcpToolResultWithBareError(passed), mcpSuccessToolResult(passed));
    }

    void imageForms()
    {
        const QJsonObject withPicture = parsed(
            R"({"success":true,"data":{"frameSize":{"width":4,"height":2},"image":{"mimeType":"image/png","encoding":"base64","width":4,"height":2,"base64":"QUJD"}}})");
        const QJsonObject result = mcpDataImageToolResult(withPicture);
        const QJsonObject expectedStructured = parsed(
            R"({"success":true,"data":{"frameSize":{"width":4,"height":2},"image":{"mimeType":"image/png","encoding":"base64","width":4,"height":2}}})");
        QCOMPARE(result.value("structuredContent").toObject(), expectedStructured);
        QCOMPARE(textOf(result), QString::fromUtf8(compact(expectedStructured)));
        QCOMPARE(result.value("content").toArray().at(1).toObject(),
                 parsed(R"({"type":"image","mimeType":"image/png","data":"QUJD"})"));
        QCOMPARE(result.value("isError").toBool(true), false);

        // Without a picture: byte for byte the plain success form.
        for (const char *plain : {R"({"success":true})", R"({"success":true,"data":{"image":{"base64":""}}})",
                                  R"({"success":true,"data":{"image":"x"}})"}) {
            QCOMPARE(compact(mcpDataImageToolResult(parsed(plain))), compact(mcpSuccessToolResult(parsed(plain))));
        }

        // The top-level form always adds its image item.
        const QJsonObject noImage = mcpImageToolResult(parsed(R"({"success":true})"));
        QCOMPARE(noImage.value("structuredContent").toObject(), parsed(R"({"success":true,"image":{}})"));
        QCOMPARE(noImage.value("content").toArray().at(1).toObject(), parsed(R"({"type":"image","data":""})"));
        const QJsonObject top = mcpImageToolResult(parsed(R"({"success":true,"image":{"mimeType":"image/png","base64":"AA=="}})"));
        QCOMPARE(top.value("structuredContent").toObject(), parsed(R"({"success":true,"image":{"mimeType":"image/png"}})"));
        QCOMPARE(top.value("content").toArray().at(1).toObject().value("data").toString(), QStringLiteral("AA=="));
    }

    void pngImageBounds()
    {
        const struct
        {
            QSize source;
            int maxDimension;
            QSize encoded;
        } cases[] = {
            {{1080, 2400}, 0, {432, 960}},  {{1080, 2400}, -5, {432, 960}},  {{1080, 2400}, 10, {28, 64}},
            {{1080, 2400}, 5000, {864, 1920}}, {{960, 960}, 960, {960, 960}}, {{961, 10}, 960, {960, 9}},
            {{500, 800}, 960, {500, 800}},   {{3000, 100}, 64, {64, 2}},
        };
        for (const auto &c : cases) {
            QImage source(c.source, QImage::Format_ARGB32);
            source.fill(QColor(10, 200, 30, 255));
            const QJsonObject image = pngImageObject(source, c.maxDimension);
            const QString label = QStringLiteral("%1x%2 at %3").arg(c.source.width()).arg(c.source.height()).arg(c.maxDimension);
            QVERIFY2(QSize(image.value("width").toInt(), image.value("height").toInt()) == c.encoded, qPrintable(label));
            QCOMPARE(decodedPng(image).size(), c.encoded);
            QCOMPARE(image.value("mimeType").toString(), QStringLiteral("image/png"));
            QCOMPARE(image.value("encoding").toString(), QStringLiteral("base64"));
        }

        // The alpha channel does not reach the PNG.
        QImage transparent(8, 8, QImage::Format_ARGB32);
        transparent.fill(QColor(255, 0, 0, 40));
        const QImage decoded = decodedPng(pngImageObject(transparent, 0));
        QVERIFY(!decoded.isNull());
        QVERIFY(!decoded.hasAlphaChannel());

        const QJsonObject none = pngImageObject(QImage(), 0);
        QCOMPARE(none.value("width").toInt(-1), 0);
        QCOMPARE(none.value("height").toInt(-1), 0);
        QCOMPARE(none.value("base64").toString(), QString());
    }

    void smallHelpers()
    {
        const struct
        {
            QString name;
            QString base;
        } names[] = {
            {"  ", "profile"},        {"", "profile"},          {"daily", "daily"},
            {" a b/c.d ", "a_b_c_d"}, {"日常-任务_1", "日常-任务_1"}, {QStringLiteral("cafe\u0301"), "cafe_"},
        };
        for (const auto &c : names)
            QCOMPARE(sanitizedFileBaseName(c.name), c.base);
        QCOMPARE(sizeObject(QSize(-1, -1)), parsed(R"({"width":-1,"height":-1})"));
        QCOMPARE(mcpDeviceFailureObject("S", "no"), parsed(R"({"success":false,"errorMessage":"no","deviceSerial":"S"})"));
        QVERIFY(allKnownDevices(nullptr).isEmpty());
        QVERIFY(!findDeviceBySerial(nullptr, "S"));

        QTemporaryDir dir;
        QString error;
        writeFile(dir.filePath("array.json"), "[1]");
        QCOMPARE(readJsonObjectFile(dir.filePath("array.json"), &error), QJsonObject());
        QCOMPARE(error, QStringLiteral("JSON root must be an object"));
        error.clear();
        QCOMPARE(readJsonObjectFile(dir.filePath("missing.json"), &error), QJsonObject());
        QVERIFY2(error.startsWith("Failed to open JSON file: "), qPrintable(error));
        writeFile(dir.filePath("broken.json"), "{");
        QCOMPARE(readJsonObjectFile(dir.filePath("broken.json")), QJsonObject());
    }

    void preparedOutcomes()
    {
        const KorvanMcpToolOutcome failedCheck =
            preparedToolOutcome({parsed(R"({"success":false,"errorMessage":"deviceSerial is required"})"), {}});
        QVERIFY(!failedCheck.isDeferred());
        QCOMPARE(textOf(failedCheck.result), QStringLiteral("deviceSerial is required"));

        // A set work wins over a result and is encoded where it runs.
        const KorvanMcpToolOutcome work = preparedToolOutcome(
            {parsed(R"({"success":true})"), [] { return parsed(R"({"success":false,"errorMessage":"adb","deviceSerial":"S"})"); }});
        QVERIFY(work.isDeferred());
        const QJsonObject answer = work.deferredWork();
        QCOMPARE(answer.value("isError").toBool(), true);
        QCOMPARE(answer.value("structuredContent").toObject().value("deviceSerial").toString(), QStringLiteral("S"));
    }

    void pathContainment()
    {
        QTemporaryDir root;
        const QString folder = root.filePath("Automation/profiles");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir().mkpath(root.filePath("outside")));
        const struct
        {
            QString path;
            bool inside;
        } cases[] = {
            {folder, true},
            {folder + "/a.json", true},
            {folder + "/sub/../a.json", true},
            {folder + "/../x.json", false},
            {folder + "/../profiles2/x.json", false},
            {root.filePath("Automation/Profiles/a.json"), false},
            {folder + "//a.json", true},
            {folder + "x.json", false},
        };
        for (const auto &c : cases)
            QVERIFY2(isPathInsideDirectory(c.path, QDir(folder)) == c.inside, qPrintable(c.path));
        QCOMPARE(normalizedAbsolutePath(folder + "/./a/../b.json"), folder + "/b.json");

        // Links: the plain test does not follow them; the canonical one does.
        QVERIFY(QFile::link(root.filePath("outside"), folder + "/out"));
        writeFile(root.filePath("outside/x.json"), "{}");
        QVERIFY(QFile::link(root.filePath("outside/x.json"), folder + "/linked.json"));
        writeFile(folder + "/plain.json", "{}");
        QVERIFY(isPathInsideDirectory(folder + "/linked.json", QDir(folder)));
        QVERIFY(!isCanonicallyInsideDirectory(folder + "/linked.json", QDir(folder)));
        QVERIFY(!isCanonicallyInsideDirectory(folder + "/out/new.json", QDir(folder)));
        QVERIFY(!isCanonicallyInsideDirectory(folder + "/missing/new.json", QDir(folder)));
        QVERIFY(isCanonicallyInsideDirectory(folder + "/plain.json", QDir(folder)));
        QVERIFY(isCanonicallyInsideDirectory(folder + "/new.json", QDir(folder)));
        QVERIFY(isCanonicallyInsideDirectory(folder, QDir(folder)));
    }

    void uniqueProfileFiles()
    {
        QTemporaryDir dir;
        const auto unique = [&dir](const QString &name, QString *error) {
            error->clear();
            return uniqueMcpProfileFilePath(dir.path(), name, error);
        };
        QString error;
        QCOMPARE(unique("Daily", &error), dir.filePath("Daily.json"));
        QCOMPARE(error, QString());

        writeFile(dir.filePath("Daily.json"), R"({"name":"Weekly"})");
        QCOMPARE(unique("Daily", &error), dir.filePath("Daily_2.json"));
        writeFile(dir.filePath("Daily_2.json"), R"({"name":" daily "})");
        QCOMPARE(unique("Daily", &error), QString());
        QCOMPARE(error, QStringLiteral("Profile already exists: Daily. Pass profilePath to update the existing profile."));
        // A broken file counts under its base name.
        writeFile(dir.filePath("Other.json"), "{");
        QCOMPARE(unique("Other", &error), QString());
        QVERIFY(!error.isEmpty());

        const QString marked = QStringLiteral("cafe\u0301");
        QCOMPARE(unique(marked, &error), dir.filePath("cafe__" + sha1Prefix(marked) + ".json"));
        // Names that sanitise alike still get different files.
        QVERIFY(unique("a b", &error) != unique("a/b", &error));

        QTemporaryDir full;
        writeFile(full.filePath("Busy.json"), R"({"name":"Someone"})");
        for (int i = 2; i <= 1000; ++i)
            writeFile(full.filePath(QStringLiteral("Busy_%1.json").arg(i)), R"({"name":"Someone"})");
        QCOMPARE(uniqueMcpProfileFilePath(full.path(), "Busy", &error), QString());
        QCOMPARE(error, QStringLiteral("Failed to create a unique profile file name: Busy"));
        QCOMPARE(QDir(full.path()).entryList(QDir::Files).size(), 1000);
    }
};

KORVAN_TEST_MAIN(TestMcpToolResults)
#include "tst_mcptoolresults.moc"
