#include "support/KorvanTestMain.h"

#include "support/ChildScenario.h"
#include "support/IsolatedEnvironment.h"

#include <QtCore/QCoreApplication>

#include <memory>
#include <optional>

namespace KorvanTest {

int runTestMain(int argc, char **argv, QObject *(*makeTest)())
{
    // A child scenario keeps the environment its parent prepared for it.
    const bool scenario = argc >= 3 && QByteArray(argv[1]) == "--korvan-scenario";
    std::optional<IsolatedEnvironment> environment;
    if (!scenario)
        environment.emplace();

    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Korvan"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvan-Veviv"));
    if (scenario)
        return runRequestedScenario(argc, argv);

    std::unique_ptr<QObject> test(makeTest());
    return QTest::qExec(test.get(), argc, argv);
}

} // namespace KorvanTest
