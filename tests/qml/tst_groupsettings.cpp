// The quality presets, the group settings window and the multi-group
// settings dialog on real groups: a group manager on a temporary data root
// and a phone whose mirroring runs on the stand-in server behind the fake
// adb, so a restart shows as a new server start.

#include "GroupQuickTestSetup.h"
#include "../device/group/GroupTestSupport.h"
#include "app/AppConfig.h"
#include "device/group/DeviceGroup.h"
#include "device/session/Device.h"
#include "support/IsolatedEnvironment.h"
#include "support/SlowMachine.h"
#include "support/fake_adb/FakeAdb.h"
#include "support/fake_scrcpy_server/FakeScrcpyPhone.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtQml/QQmlEngine>
#include <QtQml/qqml.h>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickControls2/QQuickStyle>
#include <QtQuickTest/quicktest.h>
#include <QtTest/QTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(KorvanPlugin)

namespace {

constexpr char kPhoneSerial[] = "GS0001";

} // namespace

// Reached from the suites as `SettingsTest`.
class SettingsTestSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString outputDir READ outputDir CONSTANT)
    Q_PROPERTY(QString phoneSerial READ phoneSerial CONSTANT)
    Q_PROPERTY(int timeFactorMs READ timeFactorMs CONSTANT)

public:
    explicit SettingsTestSupport(FakeAdb &adb) : m_phone(adb, QLatin1String(kPhoneSerial)) {}

    QString outputDir() const { return QStringLiteral(KORVAN_TEST_OUTPUT_DIR); }
    QString phoneSerial() const { return QLatin1String(kPhoneSerial); }
    // A limit of one second on this machine.
    int timeFactorMs() const { return KorvanTest::scaledMs(1000); }

    // A phone joins the group at once; the group owns it.
    Q_INVOKABLE QObject *addPhone(DeviceGroup *group, const QString &serial)
    {
        return group ? GroupTest::addPhone(*group, serial) : nullptr;
    }
    Q_INVOKABLE void removePhone(DeviceGroup *group, QObject *device)
    {
        if (group && qobject_cast<Device *>(device))
            group->removeDevice(static_cast<Device *>(device));
    }

    // How often the stand-in's server was started, and the options the
    // latest start was given.
    Q_INVOKABLE int serverStarts() const { return int(m_phone.events(QStringLiteral("started")).size()); }
    Q_INVOKABLE QVariantMap lastServerOptions() const
    {
        const QList<QJsonObject> starts = m_phone.events(QStringLiteral("started"));
        return starts.isEmpty() ? QVariantMap() : starts.last().value("options").toObject().toVariantMap();
    }

    // The groups file as the manager last wrote it, and when.
    Q_INVOKABLE QVariantMap groupsFile() const
    {
        QFile file(QDir(AppConfig::instance()->getDeviceGroupSavePath()).filePath(QStringLiteral("device_groups.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
    }

    // Runs every call queued so far on this thread, among them the first
    // step of a group's bulk operation, which is queued at once.
    Q_INVOKABLE bool runQueuedCalls()
    {
        bool ran = false;
        QTimer::singleShot(0, this, [&ran] { ran = true; });
        return QTest::qWaitFor([&ran] { return ran; }, KorvanTest::scaledMs(5000));
    }

    // Lets the phones' adb jobs end and their deletions run.
    Q_INVOKABLE void settle() const { GroupTest::settle(); }

private:
    FakeScrcpyPhone m_phone;
};

int main(int argc, char **argv)
{
    KorvanTest::IsolatedEnvironment environment;
    QCoreApplication::setOrganizationName(QStringLiteral("Korvan"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvan-Veviv"));
    FakeAdb adb;
    adb.fallback(QString());
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    GroupQuickTestSetup setup("SettingsTest", [&adb] { return std::make_unique<SettingsTestSupport>(adb); });
    return quick_test_main_with_setup(argc, argv, "groupsettings", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_groupsettings.moc"
