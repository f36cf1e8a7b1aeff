#pragma once

#include "support/IsolatedEnvironment.h"

#include <QtGui/QGuiApplication>
#include <QtTest/QTest>

// Like KORVAN_TEST_MAIN, with a GUI application: screenshots paint text.
#define KORVAN_GUI_TEST_MAIN(TestClass)                                                            \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        KorvanTest::IsolatedEnvironment environment;                                               \
        QGuiApplication app(argc, argv);                                                           \
        QCoreApplication::setOrganizationName(QStringLiteral("Korvan"));                           \
        QCoreApplication::setApplicationName(QStringLiteral("Korvan-Veviv"));                      \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
