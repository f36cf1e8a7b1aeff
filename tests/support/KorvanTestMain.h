#pragma once

#include <QtTest/QTest>

namespace KorvanTest {

// Runs a Qt Test object in an isolated user environment, or the child
// scenario the process was started for.
int runTestMain(int argc, char **argv, QObject *(*makeTest)());

} // namespace KorvanTest

#define KORVAN_TEST_MAIN(TestClass)                                                                \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        return KorvanTest::runTestMain(argc, argv, []() -> QObject * { return new TestClass; });   \
    }
