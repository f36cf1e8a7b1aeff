#pragma once

#include <QtTest/QTest>

#include <memory>

class QCoreApplication;

namespace KorvanTest {

using MakeApplication = std::unique_ptr<QCoreApplication> (*)(int &argc, char **argv);

// Runs a Qt Test object in an isolated user environment, or the child
// scenario the process was started for.
int runTestMain(int argc, char **argv, QObject *(*makeTest)());
// The same with the application object `makeApplication` creates.
int runTestMain(int argc, char **argv, QObject *(*makeTest)(), MakeApplication makeApplication);

} // namespace KorvanTest

#define KORVAN_TEST_MAIN(TestClass)                                                                \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        return KorvanTest::runTestMain(argc, argv, []() -> QObject * { return new TestClass; });   \
    }
