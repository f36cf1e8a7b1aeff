// The scan dialog against a real group manager on a temporary data root,
// whose scans ask the fake adb.

#include "../device/group/GroupTestSupport.h"
#include "account/UserSession.h"
#include "app/AppConfig.h"
#include "device/adb/AdbCommandRunner.h"
#include "qml/KorvanQmlRegistration.h"
#include "support/IsolatedEnvironment.h"
#include "support/SlowMachine.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QFile>
#include <QtCore/QObject>
#include <QtQml/QQmlEngine>
#include <QtQml/qqml.h>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickControls2/QQuickStyle>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtQuickTest/quicktest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(KorvanPlugin)

namespace {

const QStringList kDevicesL{QStringLiteral("devices"), QStringLiteral("-l")};

} // namespace

// Reached from the suite as `ScanTest`: what adb answers, what it was asked,
// and the groups file.
class ScanTestSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int timeFactorMs READ timeFactorMs CONSTANT)
    Q_PROPERTY(QString outputDir READ outputDir CONSTANT)

public:
    ScanTestSupport() : m_defaultLimits(adbTimeLimits()) { answerDevices(QString()); }

    int timeFactorMs() const { return KorvanTest::scaledMs(1000); }
    QString outputDir() const { return QStringLiteral(KORVAN_TEST_OUTPUT_DIR); }

    // adb lists these lines after its header, after delayMs; everything
    // else answers empty at once.
    Q_INVOKABLE void answerDevices(const QString &lines, int delayMs = 0)
    {
        setAdbTimeLimits(m_defaultLimits);
        restart();
        m_adb->on(kDevicesL, QStringLiteral("List of devices attached\n") + lines, 0, {}, delayMs);
    }

    // The device query hangs past its limit and the adb server cannot be
    // started again.
    Q_INVOKABLE void hangAdb()
    {
        AdbTimeLimits limits = m_defaultLimits;
        limits.deviceListMs = 300;
        setAdbTimeLimits(limits);
        restart();
        m_adb->on({QStringLiteral("kill-server")}, QString());
        m_adb->on({QStringLiteral("start-server")}, QString(), 1,
                  QStringLiteral("error: could not install smartsocket listener"));
        m_adb->on(kDevicesL, QStringLiteral("List of devices attached\n"), 0, {}, 1500);
    }

    Q_INVOKABLE int deviceQueries() const
    {
        int count = 0;
        for (const QStringList &call : m_adb->calls())
            count += call == kDevicesL ? 1 : 0;
        return count;
    }
    Q_INVOKABLE void clearCalls() const { m_adb->clearCalls(); }

    Q_INVOKABLE QString groupsFile() const
    {
        QFile file(AppConfig::instance()->getDeviceGroupSavePath() + QStringLiteral("/device_groups.json"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    Q_INVOKABLE QStringList serials(DeviceGroup *group) const
    {
        return group ? GroupTest::rowSerials(*group) : QStringList();
    }
    // The whole window of the item, popups included, saved under the test's
    // output folder.
    Q_INVOKABLE bool saveWindow(QQuickItem *item, const QString &name) const
    {
        if (!item || !item->window())
            return false;
        const QImage image = item->window()->grabWindow();
        return !image.isNull() && image.save(outputDir() + QLatin1Char('/') + name);
    }
    // Lets the phones' adb jobs end and their deletions run.
    Q_INVOKABLE void settle() const { GroupTest::settle(); }

private:
    // A new scenario folder: the old fake unsets its variables when it goes.
    void restart()
    {
        m_adb.reset();
        m_adb = std::make_unique<FakeAdb>();
        m_adb->fallback(QString());
    }

    AdbTimeLimits m_defaultLimits;
    std::unique_ptr<FakeAdb> m_adb;
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        UserSession::setDefaultCredentialStore(std::make_shared<GroupTest::MemoryCredentialStore>());
        KorvanQml::registerInterfaceTypes();
        m_support = std::make_unique<ScanTestSupport>();
        qmlRegisterSingletonInstance("KorvanTest", 1, 0, "ScanTest", m_support.get());
    }

    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/")); }

    void cleanupTestCase() { GroupTest::settle(); }

private:
    std::unique_ptr<ScanTestSupport> m_support;
};

int main(int argc, char **argv)
{
    KorvanTest::IsolatedEnvironment environment;
    QCoreApplication::setOrganizationName(QStringLiteral("Korvan"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvan-Veviv"));
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "scandialog", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_scandialog.moc"
