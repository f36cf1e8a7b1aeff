#include "qml/KorvanQmlRegistration.h"
#include "support/IsolatedEnvironment.h"

#include <QtCore/QObject>
#include <QtQuickTest/quicktest.h>

// The interface's view of the game-controller numbering, registered as the
// program registers it at start-up.
class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() { KorvanQml::registerInterfaceTypes(); }
};

int main(int argc, char **argv)
{
    KorvanTest::IsolatedEnvironment environment;
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "gamepadenums", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_gamepadenumsqml.moc"
