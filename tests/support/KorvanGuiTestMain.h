#pragma once

#include <QtTest/QTest>

namespace KorvanTest {

// As runTestMain, with a graphical application object (clipboard, screens,
// style hints, windows) on the platform the test registration names.
int runGuiTestMain(int argc, char **argv, QObject *(*makeTest)());

} // namespace KorvanTest

#define KORVAN_GUI_TEST_MAIN(TestClass)                                                            \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        return KorvanTest::runGuiTestMain(argc, argv, []() -> QObject * { return new TestClass; }); \
    }
