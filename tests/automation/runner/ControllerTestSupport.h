#pragma once

// A real group manager with stand-in phones for the automation controller's
// tests; the phones answer through the fake adb.

#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "device/group/DeviceGroup.h"
#include "device/group/DeviceGroupManager.h"
#include "device/session/Device.h"
#include "support/SlowMachine.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThreadPool>

#include <memory>
#include <optional>

namespace ControllerTest {

inline const int kWaitMs = KorvanTest::scaledMs(10000);

// Phones answer every adb call with nothing, the data root is the folder,
// and the automation category's diagnostic lines are written.
inline void prepareEnvironment(FakeAdb &adb, const QTemporaryDir &root)
{
    adb.fallback(QString());
    AppConfig::instance()->setDataRootPath(root.path());
    KorvanLogging::setDiagnosticsEnabled(true);
    QLoggingCategory::setFilterRules(QStringLiteral("korvan.automation.debug=true"));
}

// A data root of its own for one test case; the setting points at it.
inline bool useFreshDataRoot(std::optional<QTemporaryDir> &root)
{
    root.emplace();
    if (!root->isValid())
        return false;
    AppConfig::instance()->setDataRootPath(root->path());
    return true;
}

// The manager's first group, made when the manager has none.
inline DeviceGroup *firstGroup(DeviceGroupManager &manager)
{
    if (manager.deviceGroups().isEmpty())
        manager.createDeviceGroup(QStringLiteral("Farm"));
    return manager.deviceGroups().constFirst();
}

inline DeviceGroup *addGroup(DeviceGroupManager &manager, const QString &name)
{
    manager.createDeviceGroup(name);
    return manager.deviceGroups().constLast();
}

// A phone of the group, added at once; the group owns it.
inline Device *addPhone(DeviceGroup *group, const QString &serial)
{
    auto *device = new Device(nullptr, group, serial);
    group->addDevice(device);
    return device;
}

// Ends the pool jobs of the phones and runs the deletions they held back.
inline void settle()
{
    QThreadPool::globalInstance()->waitForDone(kWaitMs);
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace ControllerTest
