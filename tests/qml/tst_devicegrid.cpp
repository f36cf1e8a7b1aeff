// The device drawer and the single-group grid on real groups: a group
// manager on a temporary data root, phones that answer through the fake adb,
// and, for the drawn suite, phones mirroring the stand-in's solid pictures.

#include "GroupQuickTestSetup.h"
#include "../device/group/GroupTestSupport.h"
#include "../device/video/VideoTestFrames.h"
#include "app/AppConfig.h"
#include "device/group/DeviceGroup.h"
#include "device/session/Device.h"
#include "support/IsolatedEnvironment.h"
#include "support/SlowMachine.h"
#include "support/fake_adb/FakeAdb.h"
#include "support/fake_scrcpy_server/FakeScrcpyPhone.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/QQmlEngine>
#include <QtQml/qqml.h>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickControls2/QQuickStyle>
#include <QtQuickTest/quicktest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(KorvanPlugin)

namespace {

// Phones with the stand-in behind them, each showing one solid colour.
struct SolidPhone
{
    const char *serial;
    int y, u, v;
};
constexpr SolidPhone kSolidPhones[] = {{"R58M001", 81, 90, 240}, {"R58M002", 145, 54, 34}};

} // namespace

// Reached from the suites as `GridTest`: phones joining and leaving real
// groups, and where the drawn suite saves its pictures.
class GridTestSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString outputDir READ outputDir CONSTANT)
    Q_PROPERTY(int timeFactorMs READ timeFactorMs CONSTANT)

public:
    explicit GridTestSupport(FakeAdb &adb) : m_adb(adb)
    {
        for (const SolidPhone &phone : kSolidPhones) {
            m_phones.push_back(std::make_unique<FakeScrcpyPhone>(
                m_adb, QLatin1String(phone.serial),
                QJsonObject{{"picture", "solid"}, {"yuv", QJsonArray{phone.y, phone.u, phone.v}}}));
        }
    }

    QString outputDir() const { return QStringLiteral(KORVAN_TEST_OUTPUT_DIR); }
    // A limit of one second on this machine.
    int timeFactorMs() const { return KorvanTest::scaledMs(1000); }

    // A phone joins the group at once; the group owns it.
    Q_INVOKABLE QObject *addPhone(DeviceGroup *group, const QString &serial)
    {
        return GroupQuickTest::addScannedPhone(group, serial);
    }
    Q_INVOKABLE void removePhone(DeviceGroup *group, QObject *device)
    {
        if (group && qobject_cast<Device *>(device))
            group->removeDevice(static_cast<Device *>(device));
    }
    Q_INVOKABLE QStringList serials(DeviceGroup *group) const
    {
        return group ? GroupTest::rowSerials(*group) : QStringList();
    }
    // The colour of a stand-in phone's picture, as the video items draw it.
    Q_INVOKABLE QColor solidColour(int phone) const
    {
        const SolidPhone &p = kSolidPhones[phone];
        return fullRangeColour(Yuv{p.y, p.u, p.v});
    }
    Q_INVOKABLE int colourDistance(const QColor &a, const QColor &b) const { return ::colourDistance(a, b); }
    Q_INVOKABLE QString solidSerial(int phone) const { return QLatin1String(kSolidPhones[phone].serial); }
    // Switches the group's sharing as its sharing host would.
    Q_INVOKABLE void setSharing(DeviceGroup *group, bool sharing)
    {
        if (auto *host = group ? dynamic_cast<GroupTest::SharingDouble *>(group->remoteManager()) : nullptr)
            host->setSharing(sharing);
    }
    // The group names in the order the groups file holds them.
    Q_INVOKABLE QStringList savedGroupNames() const
    {
        const QString folder = AppConfig::instance()->getDeviceGroupSavePath();
        QFile file(QDir(folder).filePath(QStringLiteral("device_groups.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList names;
        const QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
        const QJsonArray groups = document.value(QLatin1String("device_groups")).toArray();
        for (const QJsonValue &group : groups)
            names.append(group.toObject().value(QLatin1String("name")).toString());
        return names;
    }
    // Lets the phones' adb jobs end and their deletions run.
    Q_INVOKABLE void settle() const { GroupTest::settle(); }
    // The adb calls since the last clear, each joined by spaces.
    Q_INVOKABLE QStringList adbCalls() const
    {
        QStringList joined;
        for (const QStringList &call : m_adb.calls())
            joined.append(call.join(QLatin1Char(' ')));
        return joined;
    }
    Q_INVOKABLE void clearAdbCalls() const { m_adb.clearCalls(); }
    // An empty file of that name in the run's own folder, for file dialogs
    // that take only files that exist.
    Q_INVOKABLE QString makeFile(const QString &name)
    {
        QFile file(m_files.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        return file.fileName();
    }
    // Drops keys from the application settings, as on a first start.
    Q_INVOKABLE void forgetAppSettings(const QStringList &keys) const
    {
        QSettings store(QLatin1String(AppConfig::kOrganization), QLatin1String(AppConfig::kApplication));
        for (const QString &key : keys)
            store.remove(QStringLiteral("app_settings/") + key);
        store.sync();
    }

private:
    FakeAdb &m_adb;
    // Groups share through a stand-in host the suites switch.
    GroupTest::SharingDoubles m_sharing;
    std::vector<std::unique_ptr<FakeScrcpyPhone>> m_phones;
    QTemporaryDir m_files;
};

int main(int argc, char **argv)
{
    KorvanTest::IsolatedEnvironment environment;
    QCoreApplication::setOrganizationName(QStringLiteral("Korvan"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvan-Veviv"));
    FakeAdb adb;
    adb.fallback(QString());
    adb.on({"devices", "-l"}, QStringLiteral("List of devices attached\n"
                                             "R58M001 device usb:1-1 product:a52 model:SM_A525F device:a52q "
                                             "transport_id:1\n"
                                             "R58M002 device usb:1-2 product:a53 model:SM_A536B device:a53x "
                                             "transport_id:2\n"));
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    GroupQuickTestSetup setup("GridTest", [&adb] { return std::make_unique<GridTestSupport>(adb); });
    return quick_test_main_with_setup(argc, argv, "devicegrid", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_devicegrid.moc"
