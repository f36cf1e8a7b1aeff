#pragma once

#include "../device/group/GroupTestSupport.h"
#include "account/UserSession.h"
#include "qml/KorvanQmlRegistration.h"

#include <QtCore/QObject>
#include <QtQml/QQmlEngine>
#include <QtQml/qqml.h>

#include <functional>
#include <memory>

namespace GroupQuickTest {

// A phone joins the group at once, as a scan reports it: a serial with a port
// is a Wi-Fi connection. It goes to the suites' scripts, but the group owns
// it: without a parent the engine would take it as its own and collect it.
inline Device *addScannedPhone(DeviceGroup *group, const QString &serial)
{
    if (!group)
        return nullptr;
    auto *device = new Device(nullptr, group, serial);
    device->setConnectionType(serial.contains(QLatin1Char(':')) ? Device::WiFi : Device::USB);
    group->addDevice(device);
    QQmlEngine::setObjectOwnership(device, QQmlEngine::CppOwnership);
    return device;
}

} // namespace GroupQuickTest

// The setup of a Qt Quick Test run on real groups: sign-in tokens in
// memory, the interface types, and the suites' helper object made once the
// application exists and registered as the singleton `KorvanTest.<name>`.
class GroupQuickTestSetup : public QObject
{
    Q_OBJECT

public:
    using SupportFactory = std::function<std::unique_ptr<QObject>()>;

    GroupQuickTestSetup(const char *singletonName, SupportFactory makeSupport)
        : m_singletonName(singletonName), m_makeSupport(std::move(makeSupport))
    {
    }

public Q_SLOTS:
    void applicationAvailable()
    {
        UserSession::setDefaultCredentialStore(std::make_shared<GroupTest::MemoryCredentialStore>());
        KorvanQml::registerInterfaceTypes();
        m_support = m_makeSupport();
        qmlRegisterSingletonInstance("KorvanTest", 1, 0, m_singletonName, m_support.get());
    }

    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/")); }

    void cleanupTestCase() { GroupTest::settle(); }

private:
    const char *m_singletonName;
    SupportFactory m_makeSupport;
    std::unique_ptr<QObject> m_support;
};
