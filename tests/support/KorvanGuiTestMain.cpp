#include "support/KorvanGuiTestMain.h"

#include "support/KorvanTestMain.h"

#include <QtGui/QGuiApplication>

namespace KorvanTest {

int runGuiTestMain(int argc, char **argv, QObject *(*makeTest)())
{
    return runTestMain(argc, argv, makeTest, [](int &count, char **arguments) -> std::unique_ptr<QCoreApplication> {
        return std::make_unique<QGuiApplication>(count, arguments);
    });
}

} // namespace KorvanTest
