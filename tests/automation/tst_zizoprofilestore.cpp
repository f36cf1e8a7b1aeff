#include "ZizoTestSupport.h"

#include "app/AppConfig.h"
#include "automation/KorvanZizoAssets.h"
#include "automation/KorvanZizoAutomationPaths.h"
#include "automation/KorvanZizoProfileStore.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <atomic>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace KorvanZizo;

using ZizoTest::fileBytes;
using ZizoTest::writeBytes;

namespace {

QJsonObject parsed(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

QJsonObject storeFixture(const QString &name)
{
    return ZizoTest::readFixture(QStringLiteral("store/") + name);
}

// Replaces the generated profile and flow ids by "<profile>" and "<zizo-N>"
// (N the flow's position), wherever they appear.
QJsonValue withPlaceholders(const QJsonValue &value, const QHash<QString, QString> &names)
{
    if (value.isString())
        return names.value(value.toString(), value.toString());
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue &item : value.toArray())
            array.append(withPlaceholders(item, names));
        return array;
    }
    if (value.isObject()) {
        QJsonObject object;
        const QJsonObject source = value.toObject();
        for (auto it = source.constBegin(); it != source.constEnd(); ++it)
            object.insert(it.key(), withPlaceholders(it.value(), names));
        return object;
    }
    return value;
}

QJsonObject placeholdered(const QJsonObject &profile)
{
    QHash<QString, QString> names;
    names.insert(profile["id"].toString(), QStringLiteral("<profile>"));
    const QJsonArray flows = profile["flows"].toArray();
    for (qsizetype i = 0; i < flows.size(); ++i)
        names.insert(flows.at(i).toObject()["id"].toString(), QStringLiteral("<zizo-%1>").arg(i));
    return withPlaceholders(profile, names).toObject();
}

QJsonObject nodeById(const QJsonObject &flow, const QString &id)
{
    for (const QJsonValue &value : flow["nodes"].toArray()) {
        if (value.toObject()["id"].toString() == id)
            return value.toObject();
    }
    return {};
}

QImage testFrame()
{
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::darkBlue);
    return image;
}

} // namespace

class TestZizoProfileStore : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_root;
    QString profilesDir() const { return automationProfilesDirectoryPath(); }

private Q_SLOTS:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        AppConfig::instance()->setDataRootPath(m_root->path());
    }

    void legacyProfileIsNormalisedOnWrite()
    {
        const QString path = profilesDir() + QStringLiteral("/legacy.json");
        const KorvanZizoProfileLoadResult written =
            KorvanZizoProfileStore::writeZizoToFile(path, storeFixture(QStringLiteral("legacy_profile.json")));
        QVERIFY2(written.ok, qPrintable(written.error));
        QCOMPARE(written.path, QFileInfo(path).absoluteFilePath());
        QVERIFY(KorvanZizoProfileDocument::isStableProfileId(written.profile["id"].toString()));
        for (const QJsonValue &flow : written.profile["flows"].toArray())
            QVERIFY(KorvanZizoProfileDocument::isStableZizoId(flow.toObject()["id"].toString()));

        const QJsonObject expected = storeFixture(QStringLiteral("legacy_profile.expected.json"));
        const QJsonObject actual = placeholdered(written.profile);
        if (actual != expected)
            qWarning().noquote() << QJsonDocument(actual).toJson();
        QCOMPARE(actual, expected);

        // The file is indented by four spaces, sorted, newline-terminated, and
        // a second read neither changes nor rewrites it.
        const QByteArray bytes = fileBytes(path);
        QVERIFY(bytes.endsWith("}\n"));
        QVERIFY(bytes.contains("\n    \"androidAgent\": {\n        \"channel\""));
        const KorvanZizoProfileLoadResult again = KorvanZizoProfileStore::loadZizoFromFile(path);
        QVERIFY(again.ok);
        QCOMPARE(again.profile, written.profile);
        QCOMPARE(fileBytes(path), bytes);

        // Writing the stored form again keeps every identity.
        const KorvanZizoProfileLoadResult rewritten = KorvanZizoProfileStore::writeZizoToFile(path, again.profile);
        QVERIFY(rewritten.ok);
        QCOMPARE(rewritten.profile, written.profile);
    }

    void readingGivesAnIdOnceAndChangesNothingElse()
    {
        const QString path = profilesDir() + QStringLiteral("/plain.json");
        const QByteArray original = R"({"name": "plain", "flows": [{"id": "main", "nodes": []}], "defaultZizoId": "x"})";
        writeBytes(path, original);

        const KorvanZizoProfileLoadResult first = KorvanZizoProfileStore::loadZizoFromFile(path);
        QVERIFY2(first.ok, qPrintable(first.error));
        const QString id = first.profile["id"].toString();
        QVERIFY(KorvanZizoProfileDocument::isStableProfileId(id));
        QJsonObject onDisk = parsed(fileBytes(path));
        QCOMPARE(onDisk["id"].toString(), id);
        onDisk.remove("id");
        QCOMPARE(onDisk, parsed(original));
        // Reading also always reports an "assets" array.
        QCOMPARE(first.profile["assets"], QJsonValue(QJsonArray()));

        const QByteArray afterFirst = fileBytes(path);
        const KorvanZizoProfileLoadResult second = KorvanZizoProfileStore::loadZizoFromFile(path);
        QCOMPARE(second.profile["id"].toString(), id);
        QCOMPARE(fileBytes(path), afterFirst);
    }

    void readingFailures_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        QTest::newRow("broken json") << QByteArray(R"({"flows": [)") << "Invalid flow profile JSON: ";
        QTest::newRow("array root") << QByteArray("[]") << "Zizo profile root must be a JSON object";
        QTest::newRow("no flows, no id") << QByteArray(R"({"name": "x"})") << "Zizo profile must contain a flows array";
        QTest::newRow("navigation not an object")
            << QByteArray(R"({"flows": [], "settings": {"navigation": []}})")
            << "settings.navigation: Navigation settings must be an object";
        QTest::newRow("attempts out of range")
            << QByteArray(R"({"flows": [], "settings": {"navigation": {"targetIsolation": {"attempts": 101}}}})")
            << "settings.navigation.targetIsolation.attempts: Value must be a whole number from 1 to 100";
    }
    void readingFailures()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        const QString path = profilesDir() + QStringLiteral("/bad.json");
        writeBytes(path, content);
        const KorvanZizoProfileLoadResult result = KorvanZizoProfileStore::loadZizoFromFile(path);
        QVERIFY(!result.ok);
        QVERIFY2(result.error.startsWith(error), qPrintable(result.error));
        QCOMPARE(result.path, path);
        QVERIFY(result.profile.isEmpty());
        QCOMPARE(fileBytes(path), content);
    }

    void readingMissingFile()
    {
        const QString path = profilesDir() + QStringLiteral("/nowhere.json");
        const KorvanZizoProfileLoadResult result = KorvanZizoProfileStore::loadZizoFromFile(path);
        QVERIFY(!result.ok);
        QCOMPARE(result.error, QStringLiteral("Zizo profile file does not exist: %1").arg(path));
    }

    void assetPathsComeBackAbsolute()
    {
        const QString path = profilesDir() + QStringLiteral("/assets.json");
        writeBytes(path, R"({"id": "profile_0f1e2d3c_4b5a_4978_8695_a4b3c2d1e0f9", "flows": [], "assets": [ {"id": "rel", "path": "images/../images/rel.png"}, {"id": "blank", "path": "  "}, {"id": "abs", "path": "/data/./x/../x/y.png"}, {"id": "none"}, 7]})");
        const KorvanZizoProfileLoadResult result = KorvanZizoProfileStore::loadZizoFromFile(path);
        QVERIFY2(result.ok, qPrintable(result.error));
        const QJsonArray assets = result.profile["assets"].toArray();
        QCOMPARE(assets.size(), 5);
        QCOMPARE(assets[0].toObject()["path"].toString(), profilesDir() + QStringLiteral("/images/rel.png"));
        QVERIFY(!assets[1].toObject().contains("path"));
        QCOMPARE(assets[2].toObject()["path"].toString(), QStringLiteral("/data/x/y.png"));
        QCOMPARE(assets[3].toObject(), QJsonObject({{"id", "none"}}));
        QCOMPARE(assets[4].toObject(), QJsonObject());
    }

    void writingFailuresLeaveThePreviousFile_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("error");
        QTest::newRow("no flows") << QByteArray(R"({"name": "x"})") << "Zizo profile must contain a flows array";
        QTest::newRow("enabled not a boolean")
            << QByteArray(R"({"flows": [], "settings": {"navigation": {"targetIsolation": {"enabled": null}}}})")
            << "settings.navigation.targetIsolation.enabled: Target isolation enabled must be a boolean";
        QTest::newRow("duration as text")
            << QByteArray(R"({"flows": [], "settings": {"navigation": {"targetIsolation": {"durationSeconds": "5"}}}})")
            << "settings.navigation.targetIsolation.durationSeconds: Value must be a whole number from 1 to 86400";
    }
    void writingFailuresLeaveThePreviousFile()
    {
        QFETCH(QByteArray, profile);
        QFETCH(QString, error);
        const QString path = profilesDir() + QStringLiteral("/kept.json");
        QVERIFY(KorvanZizoProfileStore::writeZizoToFile(path, parsed(R"({"name": "kept", "flows": []})")).ok);
        const QByteArray before = fileBytes(path);
        const KorvanZizoProfileLoadResult result = KorvanZizoProfileStore::writeZizoToFile(path, parsed(profile));
        QVERIFY(!result.ok);
        QCOMPARE(result.error, error);
        QCOMPARE(fileBytes(path), before);
    }

    void writingToUnusablePaths()
    {
        const QJsonObject profile = parsed(R"({"flows": []})");
        QCOMPARE(KorvanZizoProfileStore::writeZizoToFile(QStringLiteral("  "), profile).error,
                 QStringLiteral("Zizo profile path is empty"));

        // A regular file where the folder should be.
        const QString blocker = m_root->path() + QStringLiteral("/blocker");
        writeBytes(blocker, "x");
        const KorvanZizoProfileLoadResult noFolder =
            KorvanZizoProfileStore::writeZizoToFile(blocker + QStringLiteral("/sub/p.json"), profile);
        QCOMPARE(noFolder.error, QStringLiteral("Failed to create profile directory: %1").arg(blocker + "/sub"));

        // A folder where the file should be.
        const QString folderTarget = profilesDir() + QStringLiteral("/taken.json");
        QVERIFY(QDir().mkpath(folderTarget));
        const KorvanZizoProfileLoadResult notWritten = KorvanZizoProfileStore::writeZizoToFile(folderTarget, profile);
        QVERIFY(!notWritten.ok);
        QVERIFY2(notWritten.error.startsWith("Failed to write flow profile: "), qPrintable(notWritten.error));
    }

    void unreadableProfileIsMovedAsideBeforeItIsReplaced()
    {
        const QString path = profilesDir() + QStringLiteral("/damaged.json");
        writeBytes(path, "{ half a profile");
        QVERIFY(!KorvanZizoProfileStore::loadZizoFromFile(path).ok);
        QCOMPARE(fileBytes(path), QByteArray("{ half a profile"));

        QVERIFY(KorvanZizoProfileStore::writeZizoToFile(path, parsed(R"({"flows": []})")).ok);
        const QStringList aside = QDir(profilesDir()).entryList({QStringLiteral("damaged.json.corrupt-*")});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(fileBytes(profilesDir() + '/' + aside.first()), QByteArray("{ half a profile"));
    }

    void navigationOverlayIsClampedAndNothingElseChanges()
    {
        const QString path = profilesDir() + QStringLiteral("/overlay.json");
        const QByteArray original = R"({"flows": [{"id": "main"}], "settings": {"visualFeedback": {"showGestures": false, "navigationOverlay": {"opacity": 0.5, "extra": 1}}}, "custom": [1]})";
        writeBytes(path, original);
        QString error;
        QVERIFY(KorvanZizoProfileStore::updateNavigationOverlayPresentation(path, 0.1, QPointF(1.4, -0.2), 0.9, true,
                                                                            &error));
        QJsonObject stored = parsed(fileBytes(path));
        const QJsonObject overlay = stored.value("settings")["visualFeedback"]["navigationOverlay"].toObject();
        QCOMPARE(overlay, parsed(R"({"opacity": 0.25, "center": {"x": 1, "y": 0}, "widthRatio": 0.7, "collapsed": true})"));
        QJsonObject expected = parsed(original);
        QJsonObject settings = expected["settings"].toObject();
        QJsonObject feedback = settings["visualFeedback"].toObject();
        feedback["navigationOverlay"] = overlay;
        settings["visualFeedback"] = feedback;
        expected["settings"] = settings;
        QCOMPARE(stored, expected);

        QVERIFY(KorvanZizoProfileStore::updateNavigationOverlayPresentation(path, 0.6, QPointF(0.3, 0.4), 0.5, false));
        stored = parsed(fileBytes(path));
        QCOMPARE(stored.value("settings")["visualFeedback"]["navigationOverlay"].toObject(),
                 parsed(R"({"opacity": 0.6, "center": {"x": 0.3, "y": 0.4}, "widthRatio": 0.5, "collapsed": false})"));
    }

    void navigationOverlayOnUnusableFiles()
    {
        QString error;
        QVERIFY(!KorvanZizoProfileStore::updateNavigationOverlayPresentation(profilesDir() + "/none.json", 1,
                                                                             QPointF(), 0.5, false, &error));
        QCOMPARE(error, QStringLiteral("Failed to open flow profile: No such file or directory"));

        const QString broken = profilesDir() + QStringLiteral("/broken.json");
        writeBytes(broken, "{");
        QVERIFY(!KorvanZizoProfileStore::updateNavigationOverlayPresentation(broken, 1, QPointF(), 0.5, false, &error));
        QVERIFY2(error.startsWith("Invalid flow profile JSON: "), qPrintable(error));
        QCOMPARE(fileBytes(broken), QByteArray("{"));
    }

    // A value that is not a number is refused and the file left alone;
    // infinities are limited to their range like any other value.
    void navigationOverlayNonFiniteValues_data()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::addColumn<double>("opacity");
        QTest::addColumn<QPointF>("center");
        QTest::addColumn<double>("widthRatio");
        QTest::addColumn<QString>("refused"); // the field named in the error, or empty
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("opacity NaN") << nan << QPointF(0.5, 0.5) << 0.5 << "opacity" << QByteArray();
        QTest::newRow("centre NaN and infinite") << 0.5 << QPointF(nan, inf) << 0.5 << "center.x" << QByteArray();
        QTest::newRow("centre y NaN") << 0.5 << QPointF(0.5, nan) << 0.5 << "center.y" << QByteArray();
        QTest::newRow("width ratio NaN") << 0.5 << QPointF(0.5, 0.5) << nan << "widthRatio" << QByteArray();
        QTest::newRow("infinities")
            << inf << QPointF(-inf, inf) << -inf << QString()
            << QByteArray(R"({"opacity": 1, "center": {"x": 0, "y": 1}, "widthRatio": 0.2, "collapsed": false})");
    }
    void navigationOverlayNonFiniteValues()
    {
        QFETCH(double, opacity);
        QFETCH(QPointF, center);
        QFETCH(double, widthRatio);
        QFETCH(QString, refused);
        QFETCH(QByteArray, stored);
        const QString path = profilesDir() + QStringLiteral("/overlay.json");
        const QByteArray original =
            R"({"flows": [], "settings": {"visualFeedback": {"navigationOverlay": {"opacity": 0.5}}}})";
        writeBytes(path, original);
        QString error;
        const bool updated = KorvanZizoProfileStore::updateNavigationOverlayPresentation(path, opacity, center,
                                                                                         widthRatio, false, &error);
        if (!refused.isEmpty()) {
            QVERIFY(!updated);
            QCOMPARE(error, QStringLiteral("Invalid navigation overlay placement: %1 is not a number").arg(refused));
            QCOMPARE(fileBytes(path), original);
            return;
        }
        QVERIFY2(updated, qPrintable(error));
        QCOMPARE(parsed(fileBytes(path)).value("settings")["visualFeedback"]["navigationOverlay"].toObject(),
                 parsed(stored));
    }

    // A FIFO named like a profile is refused at once instead of waiting for
    // a writer.
    void navigationOverlayRefusesAFifo()
    {
        QVERIFY(QDir().mkpath(profilesDir()));
        const QString path = profilesDir() + QStringLiteral("/pipe.json");
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QString error;
        std::atomic<bool> finished{false};
        bool updated = true;
        std::thread call([&] {
            updated = KorvanZizoProfileStore::updateNavigationOverlayPresentation(path, 1, QPointF(), 0.5, false,
                                                                                  &error);
            finished = true;
        });
        const bool returned = QTest::qWaitFor([&] { return finished.load(); }, 10000);
        if (!returned) {
            // Let the blocked open go on so that the thread can end.
            const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
        call.join();
        QVERIFY2(returned, "the call waited on the FIFO");
        QVERIFY(!updated);
        QCOMPARE(error, QStringLiteral("Failed to open flow profile: not a regular file"));
        QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
    }

    void profileIsFoundById()
    {
        const QString id = QStringLiteral("profile_0f1e2d3c_4b5a_4978_8695_a4b3c2d1e0f9");
        const QByteArray withId = "{\"flows\": [], \"id\": \" " + id.toUtf8() + " \"}";
        writeBytes(profilesDir() + "/b.json", withId);
        writeBytes(profilesDir() + "/a.json", withId);
        writeBytes(profilesDir() + "/0-broken.json", "not json");
        writeBytes(profilesDir() + "/0-noid.json", R"({"flows": []})");

        QCOMPARE(KorvanZizoProfileStore::profilePathForId(QStringLiteral(" %1 ").arg(id), profilesDir()),
                 profilesDir() + QStringLiteral("/a.json"));
        QCOMPARE(KorvanZizoProfileStore::profilePathForId(QStringLiteral("profile_other"), profilesDir()), QString());
        QCOMPARE(KorvanZizoProfileStore::profilePathForId(QStringLiteral(" "), profilesDir()), QString());
        QCOMPARE(KorvanZizoProfileStore::profilePathForId(id, QStringLiteral(" ")), QString());
        // The scan gave the id-less file its identity on the way.
        const QString given = parsed(fileBytes(profilesDir() + "/0-noid.json"))["id"].toString();
        QVERIFY(KorvanZizoProfileDocument::isStableProfileId(given));
        QCOMPARE(KorvanZizoProfileStore::profilePathForId(given, profilesDir()), profilesDir() + "/0-noid.json");
    }

    void generatedWaitAndTapProfile()
    {
        const QString imagePath = m_root->path() + QStringLiteral("/picked/start.button.png");
        QDir().mkpath(QFileInfo(imagePath).absolutePath());
        QVERIFY(testFrame().save(imagePath));

        const QString path = generatedVisionMatchTapProfilePath();
        const KorvanZizoProfileLoadResult result = KorvanZizoProfileStore::writeWaitImageClickProfile(
            path, imagePath, QRectF(0.1, 0.2, 0.5, 0.6), QStringLiteral(" gray "), 0.9);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.path, path);

        const QJsonObject profile = result.profile;
        QCOMPARE(profile["name"].toString(), QStringLiteral("selected-template-debug"));
        QCOMPARE(profile["settings"]["defaultMinScore"].toDouble(), 0.9);
        // The asset keeps the first suffix of its file name and loses its path.
        QCOMPARE(profile["assets"].toArray(),
                 QJsonArray({QJsonObject{{"id", "start.button"}, {"name", "start.button"}, {"type", "image"}}}));
        const QJsonObject flow = profile["flows"][0].toObject();
        QVERIFY(KorvanZizoProfileDocument::isStableZizoId(flow["id"].toString()));
        QCOMPARE(profile["defaultZizoId"].toString(), flow["id"].toString());
        QCOMPARE(flow["startNodeId"].toString(), QStringLiteral("zizo_input"));

        const QJsonObject match = nodeById(flow, QStringLiteral("match_selected_template"));
        QCOMPARE(match["params"].toObject(), parsed(R"({"assetIds": ["start.button"], "minScore": 0.9, "matchMode": "gray", "roi": {"x": 0.1, "y": 0.2, "width": 0.5, "height": 0.6}})"));
        for (const QJsonValue &node : flow["nodes"].toArray())
            QVERIFY(!node.toObject().contains("delayMs"));

        // A run can read its entry: the declared inputs are an object.
        QJsonObject inputs{{"x", 1}};
        QString error;
        QVERIFY2(KorvanZizoRunner::readDefaultZizoInputs(profile, nullptr, &inputs, &error), qPrintable(error));
        QCOMPARE(inputs, QJsonObject());
    }

    void generatedProfileTapsOnlyWhatWasFound_data()
    {
        QTest::addColumn<int>("matchOutcome");
        QTest::addColumn<QStringList>("executed");
        QTest::addColumn<bool>("success");
        QTest::newRow("found")
            << int(OutcomeSuccess)
            << QStringList{"zizo_input", "match_selected_template", "tap_selected_template", "wait_after_click"}
            << true;
        QTest::newRow("nothing matched")
            << int(OutcomeNoResult) << QStringList{"zizo_input", "match_selected_template", "template_not_found"}
            << true;
        QTest::newRow("match failed") << int(OutcomeFailure) << QStringList{"zizo_input", "match_selected_template"}
                                      << false;
    }
    void generatedProfileTapsOnlyWhatWasFound()
    {
        QFETCH(int, matchOutcome);
        QFETCH(QStringList, executed);
        QFETCH(bool, success);

        const QString imagePath = m_root->path() + QStringLiteral("/start.png");
        QVERIFY(testFrame().save(imagePath));
        const KorvanZizoProfileLoadResult result = KorvanZizoProfileStore::writeWaitImageClickProfile(
            generatedVisionMatchTapProfilePath(), imagePath, QRectF(0, 0, 1, 1), QStringLiteral("color"), 0.82);
        QVERIFY2(result.ok, qPrintable(result.error));

        ZizoTest::ScriptedNodes nodes;
        nodes.scripts["match_selected_template"].outcome = matchOutcome;
        const KorvanZizoNodeHandlers handlers = nodes.handlers(
            {"zizo.input", "vision.match", "pointer.tap", "zizo.wait", "zizo.return"});
        KorvanZizoRunner runner;
        QJsonObject zizo;
        QVERIFY(KorvanZizoRunner::findDefaultZizo(result.profile, &zizo, nullptr));
        const KorvanZizoRunResult run = interpretZizo(runner, result.profile, zizo, 0, {}, handlers);
        QCOMPARE(nodes.calls, executed);
        QCOMPARE(run.success, success);
    }

    void generatedProfileFromATemplateAsset()
    {
        const KorvanZizoTemplateAssetResult asset = createTemplateAssetFromFrame(
            testFrame(), QRectF(0, 0, 0.5, 0.5), automationTemplatesDirectoryPath(), QStringLiteral("Play"), {});
        QVERIFY2(asset.success, qPrintable(asset.error));
        const KorvanZizoProfileLoadResult result = KorvanZizoProfileStore::writeWaitImageClickProfileFromAsset(
            generatedVisionMatchTapProfilePath(), asset.metadata, QRectF(0, 0, 1, 1), QString(), 0.82);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.profile["assets"].toArray(),
                 QJsonArray({QJsonObject{{"id", "Play"}, {"name", "Play"}, {"type", "image"}}}));
        const QJsonObject match = nodeById(result.profile["flows"][0].toObject(), "match_selected_template");
        QCOMPARE(match["params"]["matchMode"].toString(), QStringLiteral("color"));

        // Without an id the asset is called "selected_template".
        QJsonObject anonymous = asset.metadata;
        anonymous.remove("id");
        anonymous.remove("name");
        const KorvanZizoProfileLoadResult unnamed = KorvanZizoProfileStore::writeWaitImageClickProfileFromAsset(
            generatedVisionMatchTapProfilePath(), anonymous, QRectF(0, 0, 1, 1), QString(), 0.82);
        QVERIFY(unnamed.ok);
        QCOMPARE(unnamed.profile["assets"][0]["id"].toString(), QStringLiteral("selected_template"));
    }

    void generatedProfileRefusals()
    {
        const QString missing = m_root->path() + QStringLiteral("/missing.png");
        QCOMPARE(KorvanZizoProfileStore::writeWaitImageClickProfile(" ", missing, QRectF(0, 0, 1, 1), "color", 0.8).error,
                 QStringLiteral("Generated profile path is empty"));
        QCOMPARE(KorvanZizoProfileStore::writeWaitImageClickProfile(generatedVisionMatchTapProfilePath(), missing,
                                                                    QRectF(0, 0, 1, 1), "color", 0.8)
                     .error,
                 QStringLiteral("Template image file does not exist: %1").arg(missing));
        QCOMPARE(KorvanZizoProfileStore::writeWaitImageClickProfileFromAsset(
                     generatedVisionMatchTapProfilePath(), QJsonObject{{"id", "x"}, {"path", missing}},
                     QRectF(0, 0, 1, 1), "color", 0.8)
                     .error,
                 QStringLiteral("Template image file does not exist: %1").arg(missing));
        QVERIFY(!QFileInfo::exists(generatedVisionMatchTapProfilePath()));
    }
};

KORVAN_TEST_MAIN(TestZizoProfileStore)
#include "tst_zizoprofilestore.moc"
