#include "automation/KorvanZizoProfileDocument.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <limits>

using namespace KorvanZizo;

namespace {

QJsonObject parsed(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QJsonObject nodeOf(const QJsonObject &profile, int flow, int node)
{
    return profile["flows"].toArray().at(flow).toObject()["nodes"].toArray().at(node).toObject();
}

} // namespace

class TestZizoProfileDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("valid") << QByteArray(R"({"flows": []})") << QString();
        QTest::newRow("array root") << QByteArray("[1]") << "Zizo profile root must be a JSON object";
        QTest::newRow("no flows") << QByteArray(R"({"name": "x"})") << "Zizo profile must contain a flows array";
        QTest::newRow("flows object") << QByteArray(R"({"flows": {}})") << "Zizo profile must contain a flows array";
        QTest::newRow("broken") << QByteArray(R"({"flows": [)") << "Invalid flow profile JSON: ";
    }
    void parsing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QJsonObject profile;
        QString message;
        const bool ok = KorvanZizoProfileDocument::parseProfileDocument(bytes, &profile, &message);
        QCOMPARE(ok, error.isEmpty());
        if (ok)
            QVERIFY(profile["flows"].isArray());
        else
            QVERIFY2(message.startsWith(error), qPrintable(message));
    }

    void stableIdentities()
    {
        const QString profileId = KorvanZizoProfileDocument::newStableProfileId();
        const QString zizoId = KorvanZizoProfileDocument::newStableZizoId();
        QCOMPARE(profileId.size(), 44);
        QCOMPARE(zizoId.size(), 41);
        QVERIFY(KorvanZizoProfileDocument::isStableProfileId(profileId));
        QVERIFY(KorvanZizoProfileDocument::isStableZizoId(zizoId));
        QVERIFY(!KorvanZizoProfileDocument::isStableZizoId(profileId));
        QVERIFY(!KorvanZizoProfileDocument::isStableProfileId(profileId.toUpper()));
        QVERIFY(!KorvanZizoProfileDocument::isStableZizoId(QStringLiteral("main")));
        // Version nibble must be 4 and the variant 8..b.
        QVERIFY(!KorvanZizoProfileDocument::isStableZizoId(QStringLiteral("zizo_12345678_1234_1234_8234_123456789abc")));
        QVERIFY(!KorvanZizoProfileDocument::isStableZizoId(QStringLiteral("zizo_12345678_1234_4234_c234_123456789abc")));
        QVERIFY(KorvanZizoProfileDocument::isStableZizoId(QStringLiteral("zizo_12345678_1234_4234_b234_123456789abc")));
    }

    void semanticsVersionReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("version");
        QTest::newRow("absent") << QByteArray("{}") << 0;
        QTest::newRow("two") << QByteArray(R"({"transitionSemanticsVersion": 2})") << 2;
        QTest::newRow("text") << QByteArray(R"({"transitionSemanticsVersion": "2"})") << 0;
        QTest::newRow("fraction") << QByteArray(R"({"transitionSemanticsVersion": 1.5})") << 0;
        // Past the int range a version stays current instead of wrapping.
        constexpr int kBeyond = std::numeric_limits<int>::max();
        QTest::newRow("2^31") << QByteArray(R"({"transitionSemanticsVersion": 2147483648})") << kBeyond;
        QTest::newRow("3e9") << QByteArray(R"({"transitionSemanticsVersion": 3000000000})") << kBeyond;
        QTest::newRow("2^32 + 2") << QByteArray(R"({"transitionSemanticsVersion": 4294967298})") << kBeyond;
        QTest::newRow("1e20") << QByteArray(R"({"transitionSemanticsVersion": 1e20})") << kBeyond;
        QTest::newRow("below the int range") << QByteArray(R"({"transitionSemanticsVersion": -4294967294})")
                                             << std::numeric_limits<int>::min();
    }
    void semanticsVersionReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, version);
        QCOMPARE(KorvanZizoProfileDocument::transitionSemanticsVersion(QJsonDocument::fromJson(json).object()), version);
    }

    void legacyObservationFailureBecomesNoResult()
    {
        const QJsonObject legacy = parsed(R"({"flows": [{"id": "main", "nodes": [
            {"id": "m", "type": " vision.match ", "transitions": {"failure": " retry "}},
            {"id": "d", "type": "vision.detect", "transitions": {"failure": "a", "noResult": "b"}},
            {"id": "t", "type": "pointer.tap", "transitions": {"failure": "a"}},
            {"id": "o", "type": "vision.ocr"}
        ]}, 7]})");
        const KorvanZizoProfileNormalizationResult result = KorvanZizoProfileDocument::normalizeTransitionSemantics(legacy);
        QVERIFY(result.changed);
        QCOMPARE(result.profile["transitionSemanticsVersion"].toInt(), 2);
        QCOMPARE(nodeOf(result.profile, 0, 0)["transitions"].toObject(),
                 (QJsonObject{{"failure", " retry "}, {"noResult", "retry"}}));
        QCOMPARE(nodeOf(result.profile, 0, 1)["transitions"].toObject(), (QJsonObject{{"failure", "a"}, {"noResult", "b"}}));
        QCOMPARE(nodeOf(result.profile, 0, 2)["transitions"].toObject(), (QJsonObject{{"failure", "a"}}));
        QVERIFY(!nodeOf(result.profile, 0, 3).contains("transitions"));
        // A flow entry that is not an object becomes one with an empty nodes array.
        QCOMPARE(result.profile["flows"].toArray().at(1).toObject(), (QJsonObject{{"nodes", QJsonArray()}}));

        const QJsonObject textVersion = parsed(R"({"transitionSemanticsVersion": "2", "flows": []})");
        QCOMPARE(KorvanZizoProfileDocument::normalizeTransitionSemantics(textVersion).profile["transitionSemanticsVersion"],
                 QJsonValue(2));

        const KorvanZizoProfileNormalizationResult current =
            KorvanZizoProfileDocument::normalizeTransitionSemantics(result.profile);
        QVERIFY(!current.changed);
        QCOMPARE(current.profile, result.profile);
    }

    void settingsMergeOneLevelDeep()
    {
        const QJsonObject merged = KorvanZizoProfileDocument::mergedProfileSettings(
            parsed(R"({"runtimeLog": {"showRuntimeParameters": true},
                       "visualFeedback": {"showGestures": false, "navigationOverlay": {"opacity": 0.5}},
                       "navigation": true, "custom": 1})"));
        QCOMPARE(merged["runtimeLog"].toObject(),
                 (QJsonObject{{"showRuntimeParameters", true}, {"showNodeRuntimeDetails", true}}));
        const QJsonObject feedback = merged["visualFeedback"].toObject();
        QCOMPARE(feedback["showGestures"], QJsonValue(false));
        QCOMPARE(feedback["showNavigationOverlay"], QJsonValue(false));
        // A nested object inside a group is taken whole.
        QCOMPARE(feedback["navigationOverlay"].toObject(), (QJsonObject{{"opacity", 0.5}}));
        QCOMPARE(merged["navigation"], QJsonValue(true));
        QCOMPARE(merged["custom"], QJsonValue(1));
        QCOMPARE(merged["execution"].toObject(), (QJsonObject{{"maxDurationHours", 0}}));
        QCOMPARE(merged["defaultMinScore"].toDouble(), 0.82);
        QCOMPARE(merged["defaultNodeDelayMs"].toInt(), 500);
        QVERIFY(!merged["navigation"].isObject());
        QVERIFY(!KorvanZizoProfileDocument::defaultProfileSettings()["navigation"].toObject().contains("targetIsolation"));
    }

    void assetEntriesKeepOnlyTheirIdentity()
    {
        const QJsonObject reduced = KorvanZizoProfileDocument::profileAssetIdentity(
            parsed(R"({"id": "  start  ", "path": "/tmp/start.png", "url": "remote-copy", "extra": 1})"), QString(),
            QStringLiteral("image"));
        QCOMPARE(reduced, (QJsonObject{{"id", "start"}, {"name", "start"}, {"type", "image"}}));
        QCOMPARE(KorvanZizoProfileDocument::profileAssetIdentity(QJsonObject(), QStringLiteral(" fb "), QStringLiteral("image")),
                 (QJsonObject{{"id", "fb"}, {"name", "fb"}, {"type", "image"}}));
    }

    void identitiesAreStableAndReferencesFollow()
    {
        const QJsonObject profile = parsed(R"({"defaultZizoId": "main",
            "androidAgent": {"monitor": {"setupZizoId": "main", "loopZizoId": " loop "}, "other": 1},
            "flows": [
                {"id": "main", "nodes": [{"id": "call", "type": "zizo.run", "params": {"zizoId": "loop"}},
                                         {"id": "lost", "type": "zizo.run", "params": {"zizoId": "nowhere"}}]},
                {"id": "main", "nodes": []},
                {"id": " loop ", "nodes": []}
            ]})");
        const KorvanZizoProfileNormalizationResult result = KorvanZizoProfileDocument::normalizeZizoIdentity(profile);
        QVERIFY(result.changed);
        QVERIFY(KorvanZizoProfileDocument::isStableProfileId(result.profile["id"].toString()));
        const QJsonArray flows = result.profile["flows"].toArray();
        const QString first = flows.at(0).toObject()["id"].toString();
        const QString second = flows.at(1).toObject()["id"].toString();
        const QString loop = flows.at(2).toObject()["id"].toString();
        for (const QString &id : {first, second, loop})
            QVERIFY2(KorvanZizoProfileDocument::isStableZizoId(id), qPrintable(id));
        QVERIFY(first != second);
        QCOMPARE(result.profile["defaultZizoId"].toString(), first);
        QCOMPARE(result.zizoIdAliases.value("main"), first);
        QCOMPARE(result.zizoIdAliases.value(" loop "), loop);
        QCOMPARE(result.zizoIdAliases.value("loop"), loop);
        QCOMPARE(nodeOf(result.profile, 0, 0)["params"].toObject()["zizoId"].toString(), loop);
        QCOMPARE(nodeOf(result.profile, 0, 1)["params"].toObject()["zizoId"].toString(), QStringLiteral("nowhere"));
        const QJsonObject agent = result.profile["androidAgent"].toObject();
        QCOMPARE(agent["monitor"].toObject()["setupZizoId"].toString(), first);
        QCOMPARE(agent["monitor"].toObject()["loopZizoId"].toString(), loop);
        QCOMPARE(agent["other"], QJsonValue(1));

        const KorvanZizoProfileNormalizationResult again = KorvanZizoProfileDocument::normalizeZizoIdentity(result.profile);
        QVERIFY(!again.changed);
        QCOMPARE(again.profile, result.profile);
    }

    void duplicateStableIdKeepsTheFirstFlow()
    {
        const QString stable = KorvanZizoProfileDocument::newStableZizoId();
        QJsonObject profile{{"id", KorvanZizoProfileDocument::newStableProfileId()},
                            {"defaultZizoId", "unknown"},
                            {"flows", QJsonArray{QJsonObject{{"id", stable}}, QJsonObject{{"id", stable}}}}};
        const KorvanZizoProfileNormalizationResult result = KorvanZizoProfileDocument::normalizeZizoIdentity(profile);
        const QJsonArray flows = result.profile["flows"].toArray();
        QCOMPARE(flows.at(0).toObject()["id"].toString(), stable);
        QVERIFY(flows.at(1).toObject()["id"].toString() != stable);
        QVERIFY(result.zizoIdAliases.isEmpty());
        // A default that names no flow becomes the first flow.
        QCOMPARE(result.profile["defaultZizoId"].toString(), stable);

        QJsonObject empty{{"defaultZizoId", "main"}, {"flows", QJsonArray()}};
        QCOMPARE(KorvanZizoProfileDocument::normalizeZizoIdentity(empty).profile["defaultZizoId"].toString(),
                 QStringLiteral("main"));
    }
};

KORVAN_TEST_MAIN(TestZizoProfileDocument)
#include "tst_zizoprofiledocument.moc"
