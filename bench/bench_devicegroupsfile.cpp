// Writing the groups file: 100 groups of 200 remembered phones each, saved
// by the manager after a settings change, beside a bare QJsonDocument and
// QSaveFile write of the same document; and the main-thread time of applying
// stream settings to 20 pinned groups.

#include "device/group/GroupTestSupport.h"

#include "account/UserSession.h"
#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "device/group/DeviceGroupManager.h"
#include "support/IsolatedEnvironment.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSaveFile>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kGroups = 100;
constexpr int kSerials = 200;
constexpr int kPinned = 20;

struct Store
{
    KorvanTest::IsolatedEnvironment environment;
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<FakeAdb> adb;
    std::unique_ptr<DeviceGroupManager> manager;
    QString path;
    QJsonObject document;

    Store()
    {
        static int argc = 1;
        static char name[] = "bench_devicegroupsfile";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
        adb = std::make_unique<FakeAdb>();
        adb->fallback(QString());
        KorvanLogging::setDiagnosticsEnabled(false);
        UserSession::setDefaultCredentialStore(std::make_shared<GroupTest::MemoryCredentialStore>());

        // Written once without a machine id: the manager rewrites it as its own.
        QJsonArray groups;
        for (int g = 0; g < kGroups; ++g) {
            QStringList order;
            for (int s = 0; s < kSerials; ++s)
                order << QStringLiteral("192.168.%1.%2:5555").arg(g).arg(s);
            groups.append(QJsonObject{{"name", QStringLiteral("Group %1").arg(g)},
                                      {"settings", QJsonObject{{"deviceOrder", QJsonArray::fromStringList(order)}}}});
        }
        const QString folder = AppConfig::instance()->getDeviceGroupSavePath();
        QDir().mkpath(folder);
        path = folder + QStringLiteral("/device_groups.json");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(QJsonObject{{"device_groups", groups}}).toJson());
        file.close();

        manager = std::make_unique<DeviceGroupManager>();
        QFile written(path);
        if (written.open(QIODevice::ReadOnly))
            document = QJsonDocument::fromJson(written.readAll()).object();
        for (int p = 0; p < kPinned; ++p)
            manager->pinGroup(manager->deviceGroups().at(p));
    }
};

Store &store()
{
    static Store *instance = new Store;
    return *instance;
}

void BM_ManagerSave(benchmark::State &state)
{
    DeviceGroup *group = store().manager->deviceGroups().constFirst();
    int fps = 30;
    for (auto _ : state) {
        // Each change rewrites the whole file.
        group->setMaxFPS(fps);
        fps = fps == 30 ? 31 : 30;
    }
}
BENCHMARK(BM_ManagerSave)->Unit(benchmark::kMillisecond);

void BM_BareSave(benchmark::State &state)
{
    const QString path = store().path + QStringLiteral(".bare");
    for (auto _ : state) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            state.SkipWithError("cannot open");
        file.write(QJsonDocument(store().document).toJson(QJsonDocument::Indented));
        if (!file.commit())
            state.SkipWithError("cannot commit");
    }
}
BENCHMARK(BM_BareSave)->Unit(benchmark::kMillisecond);

void BM_ApplyToPinnedGroups(benchmark::State &state)
{
    int size = 720;
    for (auto _ : state) {
        store().manager->applyScrcpySettingsToPinnedGroups(size, 30, 2000000, 1600, 50, 9000000);
        size = size == 720 ? 721 : 720;
    }
}
BENCHMARK(BM_ApplyToPinnedGroups)->Unit(benchmark::kMillisecond);

} // namespace
