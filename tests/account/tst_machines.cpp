#include "KorvanBuildConfig.h"
#include "account/CurrentMachine.h"
#include "account/KVRequest.h"
#include "account/MachineManager.h"
#include "app/AppConfig.h"
#include "platform/MachineIdentity.h"
#include "support/KorvanTestMain.h"
#include "support/LogCapture.h"
#include "support/fake_web_service/FakeWebService.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

namespace {

constexpr char kDigits[] = "0123456789abcdef0123456789abcdef";

void writeFile(const QString &root, const QString &relative, const QByteArray &content)
{
    const QString path = QDir(root).filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

// This computer's identity and the computers of an account.
class MachinesTest : public QObject
{
    Q_OBJECT

    FakeWebService m_service;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_service.listen());
        qputenv("KORVAN_API_BASE_URL", m_service.baseUrl().toUtf8());
    }

    void machineId_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QByteArray>("etcMachineId");   // null: no file
        QTest::addColumn<QByteArray>("dbusMachineId");  // null: no file
        QTest::addColumn<QString>("expected");
        QTest::newRow("setting trimmed") << " abc " << QByteArray(kDigits) << QByteArray() << "abc";
        QTest::newRow("system id") << "" << QByteArray(kDigits) + '\n' << QByteArray() << kDigits;
        QTest::newRow("blank setting falls through") << "   " << QByteArray(kDigits) << QByteArray() << kDigits;
        QTest::newRow("dbus copy") << "" << QByteArray() << QByteArray(kDigits) << kDigits;
        QTest::newRow("upper case refused") << "" << QByteArray(kDigits).toUpper() << QByteArray() << "unregistered";
        QTest::newRow("too short") << "" << QByteArray("0123abcd") << QByteArray() << "unregistered";
        QTest::newRow("not hex") << "" << QByteArray("0123456789abcdef0123456789abcdeg") << QByteArray()
                                 << "unregistered";
        QTest::newRow("malformed first file is not passed over")
            << "" << QByteArray("garbage") << QByteArray(kDigits) << "unregistered";
        QTest::newRow("missing") << "" << QByteArray() << QByteArray() << "unregistered";
    }
    void machineId()
    {
        QFETCH(QString, setting);
        QFETCH(QByteArray, etcMachineId);
        QFETCH(QByteArray, dbusMachineId);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        if (!etcMachineId.isNull())
            writeFile(root.path(), QStringLiteral("etc/machine-id"), etcMachineId);
        if (!dbusMachineId.isNull())
            writeFile(root.path(), QStringLiteral("var/lib/dbus/machine-id"), dbusMachineId);
        QSettings settings(QLatin1String(AppConfig::kOrganization), QLatin1String(AppConfig::kApplication));
        settings.setValue(QLatin1String(CurrentMachine::kMachineIdSetting), setting);
        settings.sync();
        CurrentMachine machine(root.path());
        QCOMPARE(machine.machineId(), expected);
        settings.remove(QLatin1String(CurrentMachine::kMachineIdSetting));
    }

    void readsHardwareNames()
    {
        QTemporaryDir root;
        writeFile(root.path(), QStringLiteral("sys/class/dmi/id/product_name"), "ThinkStation P3\n");
        writeFile(root.path(), QStringLiteral("sys/class/dmi/id/sys_vendor"), "LENOVO\n");
        const MachineIdentity::Info info = MachineIdentity::read(root.path());
        QCOMPARE(info.productName, QStringLiteral("ThinkStation P3"));
        QCOMPARE(info.vendor, QStringLiteral("LENOVO"));
        QVERIFY(info.machineId.isEmpty());
        QVERIFY(!info.hostName.isEmpty());
    }

    void emailIsPercentEncoded_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("query");
        QTest::newRow("plus and at") << "a+b@example.com" << "?userEmail=a%2Bb%40example.com";
        QTest::newRow("ampersand") << "x&y=z@example.com" << "?userEmail=x%26y%3Dz%40example.com";
    }
    void emailIsPercentEncoded()
    {
        QFETCH(QString, email);
        QFETCH(QString, query);
        QCOMPARE(MachineManager::machinesByEmailPath(email),
                 QLatin1String(KorvanBuildConfig::kMachinesByEmailPath) + query);
    }

    void listsTheComputersOfAnAccount()
    {
        m_service.addAccount(QStringLiteral("a+b@example.com"), QStringLiteral("pw"));
        m_service.addAccount(QStringLiteral("viewer@example.com"), QStringLiteral("pw"));
        // Two sign-ins from two computers bind two machines.
        const QString token = signInFrom(QStringLiteral("a+b@example.com"), QStringLiteral("m-one"));
        signInFrom(QStringLiteral("a+b@example.com"), QStringLiteral("m-two"));
        const QString viewer = signInFrom(QStringLiteral("viewer@example.com"), QStringLiteral("m-three"));
        QVERIFY(!token.isEmpty());

        MachineManager manager;
        QSignalSpy finished(&manager, &MachineManager::getMachinesByEmailFinished);
        manager.getMachinesByEmail_async(viewer, QStringLiteral("a+b@example.com"));
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().at(0).toBool(), true);
        QCOMPARE(finished.first().at(1).toInt(), 200);
        const auto machines = finished.first().at(3).value<QList<MachineInfo>>();
        QCOMPARE(machines.size(), 2);
        QCOMPARE(machines.at(0).machineId, QStringLiteral("m-one"));
        QCOMPARE(machines.at(1).machineId, QStringLiteral("m-two"));
        QCOMPARE(machines.at(0).machinePlatform, QStringLiteral("linux"));
        QCOMPARE(machines.at(0).machineHostName, QStringLiteral("host-m-one"));
        QVERIFY(machines.at(0).expiredAt.isValid());
        QVERIFY(m_service.requests().last().target.endsWith("?userEmail=a%2Bb%40example.com"));
    }

    void failuresAndOtherShapes()
    {
        MachineManager manager;
        QSignalSpy finished(&manager, &MachineManager::getMachinesByEmailFinished);
        KorvanTest::LogCapture log;
        // No valid token: a 401 failure, logged.
        manager.getMachinesByEmail_async(QStringLiteral("nope"), QStringLiteral("a+b@example.com"));
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().at(0).toBool(), false);
        QVERIFY(finished.first().at(3).value<QList<MachineInfo>>().isEmpty());
        QVERIFY(log.lines().join(u'\n').contains(QLatin1String("Failed to load machine list by email:")));
    }

    void machineLists_data()
    {
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<QStringList>("ids");
        const QJsonObject one{{"machineId", "m1"}, {"expiredAt", 1700000000000.0}};
        const QJsonObject two{{"machineId", "m2"}, {"expiredAt", "2030-01-02T03:04:05Z"}};
        QTest::newRow("two elements") << QJsonValue(QJsonArray{one, two}) << QStringList{"m1", "m2"};
        QTest::newRow("object") << QJsonValue(one) << QStringList{};
        QTest::newRow("text") << QJsonValue("m1") << QStringList{};
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << QStringList{};
    }
    void machineLists()
    {
        QFETCH(QJsonValue, data);
        QFETCH(QStringList, ids);
        const QList<MachineInfo> machines = MachineManager::machinesFromData(data);
        QStringList got;
        for (const MachineInfo &machine : machines) {
            got << machine.machineId;
            QVERIFY(machine.expiredAt.isValid());
        }
        QCOMPARE(got, ids);
    }

private:
    // Signs in by hand (as another computer would) and returns the access token.
    QString signInFrom(const QString &email, const QString &machineId)
    {
        KVRequest request;
        QSignalSpy finished(&request, &KVRequest::requestFinished);
        request.sendRequest(QLatin1String(KorvanBuildConfig::kLoginPath),
                            QJsonObject{{"email", email},
                                        {"password", "pw"},
                                        {"machineId", machineId},
                                        {"platform", "linux"},
                                        {"productName", "P"},
                                        {"hostName", "host-" + machineId}},
                            QStringLiteral("post"));
        if (!finished.wait(5000))
            return {};
        return finished.first().at(1).value<APIResponse>().data.toObject().value("accessToken").toString();
    }
};

KORVAN_TEST_MAIN(MachinesTest)
#include "tst_machines.moc"
