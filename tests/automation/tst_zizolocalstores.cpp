#include "app/AppConfig.h"
#include "automation/KorvanZizoLocalStores.h"
#include "support/ChildScenario.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>

using namespace KorvanZizo;

namespace {

QString storeFile(const char *application)
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QLatin1String(AppConfig::kOrganization),
                     QLatin1String(application))
        .fileName();
}

QSettings openStore(const char *application)
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QLatin1String(AppConfig::kOrganization),
                     QLatin1String(application));
}

const QJsonObject kInputs{{"count", 3}, {"label", "farm"}, {"list", QJsonArray({1, 2})}};

void backdate(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime));
}

} // namespace

// A second process: prints what it finds for the inputs and the viewport.
KORVAN_SCENARIO(readBack)
{
    const QJsonObject inputs = loadStoredRuntimeInputs(QStringLiteral("emulator-5554"), QStringLiteral("profile_a"));
    const QVariantMap viewport = loadStoredGraphViewport(QStringLiteral("profile_a|zizo_b"));
    QTextStream(stdout) << QJsonDocument(inputs).toJson(QJsonDocument::Compact) << '\n'
                        << viewport.value("found").toBool() << ' ' << viewport.value("zoomLevel").toDouble() << '\n';
    return 0;
}

class TestZizoLocalStores : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QFile::remove(storeFile(kRuntimeInputsApplication));
        QFile::remove(storeFile(kGraphViewportsApplication));
    }

    void hashes()
    {
        QCOMPARE(sha256Hex(""), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
        QCOMPARE(sha256Hex("abc"), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    }

    void runInputsAreRememberedPerPhoneAndProfile()
    {
        QVERIFY(saveStoredRuntimeInputs(" emulator-5554 ", " profile_a ", kInputs));
        QCOMPARE(loadStoredRuntimeInputs("emulator-5554", "profile_a"), kInputs);
        QCOMPARE(loadStoredRuntimeInputs("  emulator-5554", "profile_a  "), kInputs);
        QCOMPARE(loadStoredRuntimeInputs("emulator-5556", "profile_a"), QJsonObject());
        QCOMPARE(loadStoredRuntimeInputs("emulator-5554", "Profile_a"), QJsonObject());

        // Stored in the documented group with the clear texts beside the JSON.
        QSettings store = openStore(kRuntimeInputsApplication);
        store.beginGroup(QStringLiteral("devices/%1/profiles/%2").arg(sha256Hex("emulator-5554"), sha256Hex("profile_a")));
        QCOMPARE(store.value("deviceSerial").toString(), QStringLiteral("emulator-5554"));
        QCOMPARE(store.value("profileId").toString(), QStringLiteral("profile_a"));
        QCOMPARE(store.value("inputsJson").toByteArray(), QJsonDocument(kInputs).toJson(QJsonDocument::Compact));
    }

    void unusableKeysTouchNothing()
    {
        QCOMPARE(loadStoredRuntimeInputs("emulator-5554", " "), QJsonObject());
        QCOMPARE(loadStoredRuntimeInputs("", "profile_a"), QJsonObject());
        QVERIFY(!saveStoredRuntimeInputs("emulator-5554", "", kInputs));
        QVERIFY(!saveStoredGraphViewport(" ", {{"centerGraphX", 1}, {"centerGraphY", 2}, {"zoomLevel", 1}}));
        QCOMPARE(loadStoredGraphViewport(" ").value("found"), QVariant(false));
        QVERIFY(!QFileInfo::exists(storeFile(kRuntimeInputsApplication)));
        QVERIFY(!QFileInfo::exists(storeFile(kGraphViewportsApplication)));
    }

    void savingTheSameInputsWritesOnce()
    {
        QVERIFY(saveStoredRuntimeInputs("serial", "profile", kInputs));
        const QString path = storeFile(kRuntimeInputsApplication);
        backdate(path);
        const QDateTime before = QFileInfo(path).lastModified();
        QVERIFY(saveStoredRuntimeInputs("serial", "profile", kInputs));
        QCOMPARE(QFileInfo(path).lastModified(), before);
        QVERIFY(saveStoredRuntimeInputs("serial", "profile", QJsonObject{{"count", 4}}));
        QVERIFY(QFileInfo(path).lastModified() != before);
        QCOMPARE(loadStoredRuntimeInputs("serial", "profile"), QJsonObject({{"count", 4}}));
    }

    void storedEntriesThatDoNotMatchAreAbsent()
    {
        QVERIFY(saveStoredRuntimeInputs("serial", "profile", kInputs));
        const QString group = QStringLiteral("devices/%1/profiles/%2").arg(sha256Hex("serial"), sha256Hex("profile"));
        {
            QSettings store = openStore(kRuntimeInputsApplication);
            store.setValue(group + "/inputsJson", QByteArray("[1, 2]"));
        }
        QCOMPARE(loadStoredRuntimeInputs("serial", "profile"), QJsonObject());
        {
            QSettings store = openStore(kRuntimeInputsApplication);
            store.setValue(group + "/inputsJson", QByteArray("{\"a\": 1}"));
            store.setValue(group + "/deviceSerial", QStringLiteral("other"));
        }
        QCOMPARE(loadStoredRuntimeInputs("serial", "profile"), QJsonObject());
        // The next save takes the entry over again.
        QVERIFY(saveStoredRuntimeInputs("serial", "profile", kInputs));
        QCOMPARE(loadStoredRuntimeInputs("serial", "profile"), kInputs);
    }

    void viewportsAreRemembered()
    {
        const QVariantMap viewport{{"centerGraphX", -120.5}, {"centerGraphY", 88.25}, {"zoomLevel", 1.75}};
        QVERIFY(saveStoredGraphViewport(" profile_a|zizo_b ", viewport));
        const QVariantMap loaded = loadStoredGraphViewport("profile_a|zizo_b");
        QCOMPARE(loaded.value("found"), QVariant(true));
        QCOMPARE(loaded.value("centerGraphX").toDouble(), -120.5);
        QCOMPARE(loaded.value("centerGraphY").toDouble(), 88.25);
        QCOMPARE(loaded.value("zoomLevel").toDouble(), 1.75);
        QCOMPARE(loadStoredGraphViewport("PROFILE_A|zizo_b").value("found"), QVariant(false));
        QCOMPARE(loadStoredGraphViewport("profile_a|zizo_c").value("found"), QVariant(false));

        // The same viewport again writes nothing.
        const QString path = storeFile(kGraphViewportsApplication);
        backdate(path);
        const QDateTime before = QFileInfo(path).lastModified();
        QVERIFY(saveStoredGraphViewport("profile_a|zizo_b", viewport));
        QCOMPARE(QFileInfo(path).lastModified(), before);
    }

    void invalidViewportsAreRefused_data()
    {
        QTest::addColumn<QVariantMap>("viewport");
        QTest::newRow("zero zoom") << QVariantMap{{"centerGraphX", 1}, {"centerGraphY", 2}, {"zoomLevel", 0}};
        QTest::newRow("negative zoom") << QVariantMap{{"centerGraphX", 1}, {"centerGraphY", 2}, {"zoomLevel", -1}};
        QTest::newRow("missing y") << QVariantMap{{"centerGraphX", 1}, {"zoomLevel", 1}};
        QTest::newRow("not a number") << QVariantMap{{"centerGraphX", "left"}, {"centerGraphY", 2}, {"zoomLevel", 1}};
        QTest::newRow("infinite") << QVariantMap{{"centerGraphX", qInf()}, {"centerGraphY", 2}, {"zoomLevel", 1}};
        QTest::newRow("nan zoom") << QVariantMap{{"centerGraphX", 1}, {"centerGraphY", 2}, {"zoomLevel", qQNaN()}};
    }
    void invalidViewportsAreRefused()
    {
        QFETCH(QVariantMap, viewport);
        QVERIFY(saveStoredGraphViewport("key", {{"centerGraphX", 5}, {"centerGraphY", 6}, {"zoomLevel", 2}}));
        QVERIFY(!saveStoredGraphViewport("key", viewport));
        const QVariantMap loaded = loadStoredGraphViewport("key");
        QCOMPARE(loaded.value("centerGraphX").toDouble(), 5.0);
        QCOMPARE(loaded.value("zoomLevel").toDouble(), 2.0);
    }

    void storedViewportWithBadValuesIsAbsent()
    {
        QVERIFY(saveStoredGraphViewport("key", {{"centerGraphX", 5}, {"centerGraphY", 6}, {"zoomLevel", 2}}));
        {
            QSettings store = openStore(kGraphViewportsApplication);
            store.setValue(QStringLiteral("viewports/%1/zoomLevel").arg(sha256Hex("key")), 0);
        }
        QCOMPARE(loadStoredGraphViewport("key").value("found"), QVariant(false));
    }

    void anotherProcessReadsWhatWasStored()
    {
        QVERIFY(saveStoredRuntimeInputs("emulator-5554", "profile_a", kInputs));
        QVERIFY(saveStoredGraphViewport("profile_a|zizo_b", {{"centerGraphX", 1}, {"centerGraphY", 2}, {"zoomLevel", 0.5}}));
        const KorvanTest::ChildResult child = KorvanTest::runScenario(QStringLiteral("readBack"));
        QVERIFY(child.finished);
        QCOMPARE(child.exitCode, 0);
        const QList<QByteArray> lines = child.standardOutput.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(QJsonDocument::fromJson(lines[0]).object(), kInputs);
        QCOMPARE(lines[1], QByteArray("1 0.5"));
    }
};

KORVAN_TEST_MAIN(TestZizoLocalStores)
#include "tst_zizolocalstores.moc"
