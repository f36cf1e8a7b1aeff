#include "support/KorvanGuiTestMain.h"

#include "support/ChildScenario.h"
#include "support/IsolatedEnvironment.h"

#include <QtGui/QGuiApplication>

#include <memory>
#include <optional>

namespace KorvanTest {

int runGuiTestMain(int argc, char **argv, QObject *(*makeTest)())
{
    const bool scenario = argc >= 3 && QByteArray(argv[1]) == "--korvan-scenario";
    std::optional<IsolatedEnvironment> environment;
    if (!scenario)
        environment.emplace();

    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Korvan"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvan-Veviv"));
    if (scenario)
        return runRequestedScenario(argc, argv);

    std::unique_ptr<QObject> test(makeTest());
    return QTest::qExec(test.get(), argc, argv);
}

} // namespace KorvanTest
