#include "automation/KorvanZizoAssetNameRules.h"
#include "automation/KorvanZizoProfileValidator.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

using namespace KorvanZizo;

namespace {

QJsonObject parsed(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    return document.object();
}

QJsonArray parsedArray(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).array();
}

QJsonObject withNavigation(const QByteArray &navigationMembers)
{
    // Braces balanced within each literal keep the meta-object compiler on track.
    const QByteArray open = "{\"flows\": [], \"settings\": {\"navigation\": {";
    const QByteArray close = "}}}";
    return parsed(open + navigationMembers + close);
}

} // namespace

class TestZizoProfileValidator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void issuesOfSettingsAndStructure_data()
    {
        QTest::addColumn<QJsonObject>("profile");
        QTest::addColumn<QJsonArray>("issues");

        QTest::newRow("empty object") << QJsonObject()
                                      << parsedArray(R"([{"fieldPath": "profile.flows", "message": "Profile must contain a flows array"}])");
        QTest::newRow("no flows") << parsed(R"({"flows": []})") << QJsonArray();
        QTest::newRow("stuck recovery null")
            << withNavigation(R"("stuckRecovery": null)")
            << parsedArray(R"([{"fieldPath": "profile.settings.navigation.stuckRecovery", "message": "stuckRecovery must be an object", "code": "navigation.invalidStuckRecovery"}])");
        QTest::newRow("stuck recovery type")
            << withNavigation(R"("stuckRecovery": {"type": " key"})")
            << parsedArray(R"([{"fieldPath": "profile.settings.navigation.stuckRecovery.type", "message": "stuckRecovery type is unsupported", "code": "navigation.invalidStuckRecovery"}])");
        QTest::newRow("escalation on key")
            << withNavigation(R"("stuckRecovery": {"type": "key", "escalationAction": {}})")
            << parsedArray(R"([{"fieldPath": "profile.settings.navigation.stuckRecovery.escalationAction", "message": "escalationAction is only valid for joystickSequence", "code": "navigation.invalidStuckRecovery"}])");
        QTest::newRow("escalation without type")
            << withNavigation(R"("stuckRecovery": {"type": "joystickSequence", "escalationAction": {}})")
            << parsedArray(R"([{"fieldPath": "profile.settings.navigation.stuckRecovery.escalationAction.type", "message": "escalationAction type must be key or macro", "code": "navigation.invalidStuckRecovery"}])");
        QTest::newRow("escalation fractional key code")
            << withNavigation(R"("stuckRecovery": {"type": "joystickSequence", "escalationAction": {"type": "key", "key": {"keyCode": 4.5}}})")
            << parsedArray(R"([{"fieldPath": "profile.settings.navigation.stuckRecovery.escalationAction.key.keyCode", "message": "recovery keyCode must be greater than zero", "code": "navigation.invalidStuckRecovery"}])");
        QTest::newRow("escalation key code as text")
            << withNavigation(R"("stuckRecovery": {"type": "joystickSequence", "escalationAction": {"type": "key", "key": {"keyCode": "66"}}})")
            << parsedArray(R"([{"fieldPath": "profile.settings.navigation.stuckRecovery.escalationAction.key.keyCode", "message": "recovery keyCode must be greater than zero", "code": "navigation.invalidStuckRecovery"}])");
        QTest::newRow("escalation key fine")
            << withNavigation(R"("stuckRecovery": {"type": "joystickSequence", "escalationAction": {"type": "key", "key": {"keyCode": 66.0}}})")
            << QJsonArray();
        QTest::newRow("escalation macro without names")
            << withNavigation(R"("stuckRecovery": {"type": "joystickSequence", "escalationAction": {"type": "macro", "macro": {"profileId": " ", "profileName": ""}}})")
            << parsedArray(R"([{"fieldPath": "profile.settings.navigation.stuckRecovery.escalationAction.macro", "message": "recovery macro requires profileId or profileName", "code": "navigation.invalidStuckRecovery"}])");
        QTest::newRow("escalation macro by name")
            << withNavigation(R"("stuckRecovery": {"type": "joystickSequence", "escalationAction": {"type": "macro", "macro": {"profileName": "m"}}})")
            << QJsonArray();
        QTest::newRow("isolation attempts")
            << withNavigation(R"("targetIsolation": {"attempts": 101})")
            << parsedArray(R"([{"fieldPath": "profile.settings.navigation.targetIsolation.attempts", "message": "Value must be a whole number from 1 to 100", "code": "navigation.invalidTargetIsolation"}])");
        QTest::newRow("isolation limits pass")
            << withNavigation(R"("targetIsolation": {"enabled": false, "attempts": 3.0, "durationSeconds": 86400})")
            << QJsonArray();
        QTest::newRow("navigation array")
            << parsed(R"({"flows": [], "settings": {"navigation": []}})")
            << parsedArray(R"([{"fieldPath": "profile.settings.navigation", "message": "Navigation settings must be an object", "code": "navigation.invalidTargetIsolation"}])");
        QTest::newRow("settings not an object") << parsed(R"({"flows": [], "settings": 5})") << QJsonArray();
        QTest::newRow("both settings problems, then structure")
            << parsed(R"({"settings": {"navigation": {"stuckRecovery": 1, "targetIsolation": []}}, "flows": 3})")
            << parsedArray(R"([ {"fieldPath": "profile.settings.navigation.stuckRecovery", "message": "stuckRecovery must be an object", "code": "navigation.invalidStuckRecovery"}, {"fieldPath": "profile.settings.navigation.targetIsolation", "message": "Target isolation settings must be an object", "code": "navigation.invalidTargetIsolation"}, {"fieldPath": "profile.flows", "message": "Profile must contain a flows array"}])");
        QTest::newRow("assets null") << parsed(R"({"assets": null, "flows": []})")
                                     << parsedArray(R"([{"fieldPath": "profile.assets", "message": "profile.assets must be an array"}])");
        QTest::newRow("structure")
            << parsed(R"({"assets": [{"id": "a"}, "b"], "flows": [ 7, {"id": " ", "nodes": {}}, {"id": "f", "nodes": [1, {"id": "", "type": " "}, {"id": "n", "type": "zizo.wait"}, {"id": "m"}]}]})")
            << parsedArray(R"([ {"fieldPath": "profile.assets[1]", "message": "Each profile asset must be an object"}, {"fieldPath": "profile.flows[0]", "message": "Each flow must be an object"}, {"fieldPath": "profile.flows[1].id", "message": "Each flow must contain id"}, {"fieldPath": "profile.flows[1].nodes", "message": "Each flow must contain nodes array"}, {"fieldPath": "profile.flows[2].nodes[0]", "message": "Each node must be an object"}, {"fieldPath": "profile.flows[2].nodes[1].id", "message": "Each node must contain id"}, {"fieldPath": "profile.flows[2].nodes[1].type", "message": "Each node must contain type"}, {"fieldPath": "profile.flows[2].nodes[3].type", "message": "Each node must contain type"}])");
    }
    void issuesOfSettingsAndStructure()
    {
        QFETCH(QJsonObject, profile);
        QFETCH(QJsonArray, issues);
        // These checks do not depend on the switches; the graph checks that
        // the switches add come after them.
        KorvanZizoProfileValidationOptions everything;
        everything.validateTransitions = true;
        everything.validateCallableSubflows = true;
        everything.validateNodeValueTypes = true;
        const QJsonArray plain = validateKorvanZizoProfile(profile, KorvanZizoProfileValidationOptions());
        if (plain != issues)
            qWarning().noquote() << QJsonDocument(plain).toJson();
        QCOMPARE(plain, issues);
        const QJsonArray all = validateKorvanZizoProfile(profile, everything);
        QVERIFY(all.size() >= issues.size());
        for (qsizetype i = 0; i < issues.size(); ++i)
            QCOMPARE(all.at(i), issues.at(i));
    }

    void targetIsolationParser_data()
    {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("error");
        QTest::newRow("absent") << QJsonObject() << true << false << 3 << 60 << "" << "";
        QTest::newRow("given") << parsed(R"({"navigation": {"targetIsolation": {"enabled": true, "attempts": 7, "durationSeconds": 5.0}}})")
                               << true << true << 7 << 5 << "" << "";
        QTest::newRow("enabled null") << parsed(R"({"navigation": {"targetIsolation": {"enabled": null}}})")
                                      << false << false << 0 << 0 << "settings.navigation.targetIsolation.enabled"
                                      << "Target isolation enabled must be a boolean";
        QTest::newRow("attempts zero, duration not looked at")
            << parsed(R"({"navigation": {"targetIsolation": {"attempts": 0, "durationSeconds": "x"}}})") << false << false
            << 0 << 0 << "settings.navigation.targetIsolation.attempts" << "Value must be a whole number from 1 to 100";
        QTest::newRow("duration fractional")
            << parsed(R"({"navigation": {"targetIsolation": {"durationSeconds": 1.5}}})") << false << false << 0 << 0
            << "settings.navigation.targetIsolation.durationSeconds" << "Value must be a whole number from 1 to 86400";
        QTest::newRow("duration too long")
            << parsed(R"({"navigation": {"targetIsolation": {"durationSeconds": 86401}}})") << false << false << 0 << 0
            << "settings.navigation.targetIsolation.durationSeconds" << "Value must be a whole number from 1 to 86400";
    }
    void targetIsolationParser()
    {
        QFETCH(QJsonObject, settings);
        QFETCH(bool, ok);
        QFETCH(bool, enabled);
        QFETCH(int, attempts);
        QFETCH(int, duration);
        QFETCH(QString, field);
        QFETCH(QString, error);
        KorvanZizoTargetIsolationSettings parsedSettings;
        parsedSettings.attempts = -1;
        QString actualError = QStringLiteral("stale");
        QString actualField = QStringLiteral("stale");
        QCOMPARE(korvanZizoParseTargetIsolationSettings(settings, &parsedSettings, &actualError, &actualField), ok);
        QCOMPARE(actualError, error);
        QCOMPARE(actualField, field);
        if (ok) {
            QCOMPARE(parsedSettings.enabled, enabled);
            QCOMPARE(parsedSettings.attempts, attempts);
            QCOMPARE(parsedSettings.durationSeconds, duration);
        } else {
            QCOMPARE(parsedSettings.attempts, -1);
        }
        QCOMPARE(korvanZizoParseTargetIsolationSettings(settings, nullptr, nullptr, nullptr), ok);
    }

    void suggestedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("suggestion");
        QTest::newRow("blank and bang") << "my flow!" << "my_flow";
        QTest::newRow("number signs") << "###" << "profile";
        QTest::newRow("edges") << " _-a  b-_ " << "a_b";
        QTest::newRow("other scripts") << QString::fromUtf8("Ünïcode 名前") << QString::fromUtf8("Ünïcode_名前");
        QTest::newRow("combining mark replaced") << QString::fromUtf8("e\u0301 x") << "e_x";
    }
    void suggestedNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, suggestion);
        QCOMPARE(suggestedConfigName(name), suggestion);
    }

    void nameIssues()
    {
        const QJsonObject profile = parsed(R"({"name": "my flow!", "assets": [{"name": "\u0023\u0023\u0023"}, {"name": "--"}, {}], "flows": [{"id": "f", "name": "  ", "nodes": []}, {"id": "g", "name": "ok_name", "nodes": []}, {"id": "h", "name": "a.b", "nodes": []}]})");
        KorvanZizoProfileValidationOptions options;
        QCOMPARE(validateKorvanZizoProfile(profile, options), QJsonArray());
        options.validateConfigNames = true;
        const QString message = QStringLiteral("Name can only contain letters, numbers, _ or -.");
        const auto nameIssue = [&message](const char *path, const char *value, const char *suggestion) {
            return QJsonObject{{"fieldPath", path}, {"message", message}, {"value", value}, {"suggestedValue", suggestion}};
        };
        const QJsonArray expected{
            nameIssue("profile.name", "my flow!", "my_flow"),
            nameIssue("profile.assets[0].name", "###", "profile"),
            nameIssue("profile.flows[2].name", "a.b", "a_b"),
        };
        QCOMPARE(validateKorvanZizoProfile(profile, options), expected);
        QCOMPARE(firstKorvanZizoProfileValidationError(expected, "fallback"),
                 QStringLiteral("profile.name is invalid: ") + message);
    }

    void issueConstruction()
    {
        const QJsonObject issue = validationIssue("p", "m", "", "s", "", QJsonObject{{"nodeId", ""}, {"message", "old"}});
        QCOMPARE(issue, (QJsonObject{{"fieldPath", "p"}, {"message", "m"}, {"suggestedValue", "s"}, {"nodeId", ""}}));
        appendConfigNameValidationIssue(nullptr, "p", "bad name!");
        appendStuckRecoveryValidationIssues(QJsonObject(), nullptr);
    }

    void firstError_data()
    {
        QTest::addColumn<QJsonArray>("issues");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QJsonArray() << "fallback";
        QTest::newRow("with path") << parsedArray(R"([{"fieldPath": "profile.flows", "message": "m1"}, {"message": "m2"}])")
                                   << "profile.flows is invalid: m1";
        QTest::newRow("without path") << parsedArray(R"([{"message": "m2"}, {"fieldPath": "x", "message": "m1"}])") << "m2";
    }
    void firstError()
    {
        QFETCH(QJsonArray, issues);
        QFETCH(QString, text);
        QCOMPARE(firstKorvanZizoProfileValidationError(issues, "fallback"), text);
    }
};

KORVAN_TEST_MAIN(TestZizoProfileValidator)
#include "tst_zizoprofilevalidator.moc"
