#include "support/KorvanTestMain.h"

#include "support/ChildScenario.h"
#include "support/IsolatedEnvironment.h"

#include <QtCore/QCoreApplication>

#include <memory>
#include <optional>

namespace KorvanTest {

int runTestMain(int argc, char **argv, QObject *(*makeTest)())
{
    return runTestMain(argc, argv, makeTest, [](int &count, char **arguments) {
        return std::make_unique<QCoreApplication>(count, arguments);
    });
}

int runTestMain(int argc, char **argv, QObject *(*makeTest)(), MakeApplication makeApplication)
{
    // A child scenario keeps the environment its parent prepared for it.
    const bool scenario = argc >= 3 && QByteArray(argv[1]) == "--korvan-scenario";
    std::optional<IsolatedEnvironment> environment;
    if (!scenario)
        environment.emplace();

    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Korvan"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvan-Veviv"));
    if (scenario)
        return runRequestedScenario(argc, argv);

    std::unique_ptr<QObject> test(makeTest());
    return QTest::qExec(test.get(), argc, argv);
}

} // namespace KorvanTest
