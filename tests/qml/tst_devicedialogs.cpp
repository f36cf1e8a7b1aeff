// The phone file browser, the file picker and saver, and the ADB command and
// restart dialogs, with Qt Quick's own file dialogs, real phones and groups
// whose adb is the fake one, and a control socket so that phones list and pull.

#include "../device/session/DeviceControlLink.h"
#include "account/UserSession.h"
#include "device/adb/AdbCommandRunner.h"
#include "device/group/DeviceGroup.h"
#include "device/session/Device.h"
#include "qml/KorvanQmlRegistration.h"
#include "support/IsolatedEnvironment.h"
#include "support/SlowMachine.h"
#include "support/fake_adb/FakeAdb.h"
#include "../device/group/GroupTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThreadPool>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlEngine>
#include <QtQml/qqml.h>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickControls2/QQuickStyle>
#include <QtQuickTest/quicktest.h>

#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(KorvanPlugin)

// Reached from the suites as `DialogTest`: the fake adb's rules and calls,
// phones with a control connection, groups, folders and files.
class DialogTestSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString outputDir READ outputDir CONSTANT)
    Q_PROPERTY(int timeFactorMs READ timeFactorMs CONSTANT)

public:
    explicit DialogTestSupport(FakeAdb &adb) : m_adb(adb) {}

    QString outputDir() const { return QStringLiteral(KORVAN_TEST_OUTPUT_DIR); }
    // A limit of one second on this machine.
    int timeFactorMs() const { return KorvanTest::scaledMs(1000); }

    // Answers adb calls that begin with args.
    Q_INVOKABLE void on(const QStringList &args, const QString &out, int exitCode = 0, const QString &err = {},
                        int delayMs = 0)
    {
        m_adb.on(args, out, exitCode, err, delayMs);
    }
    // A phone's files ("files": path -> text), failing pulls and delays.
    Q_INVOKABLE void setPhone(const QVariantMap &phone) { m_adb.setPhone(QJsonObject::fromVariantMap(phone)); }
    Q_INVOKABLE QVariantList calls() const
    {
        QVariantList result;
        for (const QStringList &call : m_adb.calls())
            result.append(QVariant(call));
        return result;
    }
    Q_INVOKABLE void clearCalls() const { m_adb.clearCalls(); }

    // A phone with a control connection, so that it lists and pulls.
    Q_INVOKABLE QObject *makePhone(const QString &serial, const QString &nickname = {})
    {
        auto phone = std::make_unique<LinkedPhone>(serial);
        if (!nickname.isEmpty())
            phone->device.setNickName(nickname);
        if (!phone->link.open())
            return nullptr;
        QQmlEngine::setObjectOwnership(&phone->device, QQmlEngine::CppOwnership);
        m_phones.push_back(std::move(phone));
        return &m_phones.back()->device;
    }
    // A group named name with a phone for each serial, in that order.
    Q_INVOKABLE QObject *makeGroup(const QString &name, const QStringList &serials)
    {
        auto group = std::make_unique<DeviceGroup>();
        group->setName(name);
        for (const QString &serial : serials)
            GroupTest::addPhone(*group, serial);
        QQmlEngine::setObjectOwnership(group.get(), QQmlEngine::CppOwnership);
        m_groups.push_back(std::move(group));
        return m_groups.back().get();
    }
    // The adb runner's default limit; 0 restores the product's.
    Q_INVOKABLE void setDefaultAdbLimit(int ms)
    {
        AdbTimeLimits limits = adbTimeLimits();
        limits.defaultMs = ms > 0 ? ms : AdbTimeLimits{}.defaultMs;
        setAdbTimeLimits(limits);
    }
    Q_INVOKABLE void setEnvironment(const QString &name, const QString &value)
    {
        if (value.isNull())
            qunsetenv(name.toLocal8Bit().constData());
        else
            qputenv(name.toLocal8Bit().constData(), value.toLocal8Bit());
    }

    Q_INVOKABLE QString makeFolder()
    {
        m_folders.push_back(std::make_unique<QTemporaryDir>());
        return m_folders.back()->path();
    }
    Q_INVOKABLE bool makePath(const QString &path) const { return QDir().mkpath(path); }
    Q_INVOKABLE bool writeFile(const QString &path, const QString &text) const
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
    }
    Q_INVOKABLE QString readFile(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    Q_INVOKABLE QStringList folderEntries(const QString &path) const
    {
        return QDir(path).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    Q_INVOKABLE QString clipboardText() const { return QGuiApplication::clipboard()->text(); }

    // Lets the pool jobs end, then drops the phones and groups.
    Q_INVOKABLE void reset()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        m_groups.clear();
        m_phones.clear();
        GroupTest::settle();
        setDefaultAdbLimit(0);
        m_adb.clearRules();
        m_adb.clearCalls();
    }

private:
    struct LinkedPhone
    {
        explicit LinkedPhone(const QString &serial) : device(nullptr, nullptr, serial), link(device) {}
        Device device;
        DeviceControlLink link;
    };

    FakeAdb &m_adb;
    std::vector<std::unique_ptr<LinkedPhone>> m_phones;
    std::vector<std::unique_ptr<DeviceGroup>> m_groups;
    std::vector<std::unique_ptr<QTemporaryDir>> m_folders;
};

class Setup : public QObject
{
    Q_OBJECT

public:
    explicit Setup(FakeAdb &adb) : m_adb(adb) {}

public Q_SLOTS:
    void applicationAvailable()
    {
        UserSession::setDefaultCredentialStore(std::make_shared<GroupTest::MemoryCredentialStore>());
        KorvanQml::registerInterfaceTypes();
        m_support = std::make_unique<DialogTestSupport>(m_adb);
        qmlRegisterSingletonInstance("KorvanTest", 1, 0, "DialogTest", m_support.get());
    }

    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/")); }

    void cleanupTestCase() { m_support->reset(); }

private:
    FakeAdb &m_adb;
    std::unique_ptr<DialogTestSupport> m_support;
};

int main(int argc, char **argv)
{
    KorvanTest::IsolatedEnvironment environment;
    QCoreApplication::setOrganizationName(QStringLiteral("Korvan"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvan-Veviv"));
    FakeAdb adb;
    adb.fallback(QString());
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    Setup setup(adb);
    return quick_test_main_with_setup(argc, argv, "devicedialogs", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_devicedialogs.moc"
