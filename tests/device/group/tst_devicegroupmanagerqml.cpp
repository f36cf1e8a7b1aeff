// The group manager as the interface creates and reads it: the groups, and a
// scan whose lists reach the document as records with named fields.

#include "GroupTestSupport.h"

#include "account/UserSession.h"
#include "qml/KorvanQmlRegistration.h"
#include "support/IsolatedEnvironment.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QObject>
#include <QtQuickTest/quicktest.h>

#include <memory>

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        UserSession::setDefaultCredentialStore(std::make_shared<GroupTest::MemoryCredentialStore>());
        KorvanQml::registerInterfaceTypes();
    }
};

int main(int argc, char **argv)
{
    KorvanTest::IsolatedEnvironment environment;
    FakeAdb adb;
    adb.fallback(QString());
    adb.on({"devices", "-l"}, QStringLiteral("List of devices attached\n"
                                             "S2 device usb:1-2 product:p2 model:Model_2 device:d2 transport_id:2\n"
                                             "S1 device product:p1 model:Model_1 device:d1 transport_id:1\n"
                                             "U1 unauthorized usb:1-3 transport_id:3\n"));
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "devicegroupmanager", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_devicegroupmanagerqml.moc"
