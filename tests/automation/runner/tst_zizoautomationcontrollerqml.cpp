// The automation controller as the interface creates it: a QML element bound
// to a real group manager with one stand-in phone.

#include "ControllerTestSupport.h"

#include "app/AppConfig.h"
#include "qml/KorvanQmlRegistration.h"
#include "support/IsolatedEnvironment.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QObject>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuickTest/quicktest.h>

#include <memory>

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        AppConfig::instance()->setDataRootPath(m_root.path());
        KorvanQml::registerInterfaceTypes();
        m_manager = std::make_unique<DeviceGroupManager>();
        ControllerTest::addPhone(ControllerTest::firstGroup(*m_manager), QStringLiteral("S1"));
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("phoneManager"), m_manager.get());
    }
    void cleanupTestCase()
    {
        m_manager.reset();
        ControllerTest::settle();
    }

private:
    QTemporaryDir m_root;
    std::unique_ptr<DeviceGroupManager> m_manager;
};

int main(int argc, char **argv)
{
    KorvanTest::IsolatedEnvironment environment;
    FakeAdb adb;
    adb.fallback(QString());
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "zizoautomationcontroller", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_zizoautomationcontrollerqml.moc"
