#include "VirtualGamepads.h"

#include "qml/KorvanQmlRegistration.h"
#include "support/IsolatedEnvironment.h"

#include <QtCore/QObject>
#include <QtQuickTest/quicktest.h>

#include <optional>

// The interface's controller list with one virtual pad attached, the
// singletons registered as the program registers them at start-up.
class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        KorvanQml::registerInterfaceTypes();
        m_pads.emplace();
        m_pads->attach({});
    }
    void cleanupTestCase() { m_pads.reset(); }

private:
    std::optional<KorvanTest::VirtualGamepads> m_pads;
};

int main(int argc, char **argv)
{
    KorvanTest::IsolatedEnvironment environment;
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "gamepadmanager", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_gamepadmanagerqml.moc"
