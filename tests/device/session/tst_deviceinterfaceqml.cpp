// Runs the phone's interface suite with one Device in the document's context.

#include "device/session/Device.h"
#include "support/IsolatedEnvironment.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QObject>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuickTest/quicktest.h>

#include <memory>

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_device = std::make_unique<Device>(nullptr, nullptr, QStringLiteral("R58M30QML"));
        engine->rootContext()->setContextProperty(QStringLiteral("phone"), m_device.get());
    }
    void cleanupTestCase() { m_device.reset(); }

private:
    std::unique_ptr<Device> m_device;
};

int main(int argc, char **argv)
{
    KorvanTest::IsolatedEnvironment environment;
    FakeAdb adb;
    adb.fallback(QString());
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "deviceinterface", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_deviceinterfaceqml.moc"
