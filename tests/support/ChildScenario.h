#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>

// Some behaviour happens once per process (installing the message handler,
// the start-up banner, preparing GStreamer's environment). Such tests run a
// named scenario in a child copy of the test program and check what it left.
namespace KorvanTest {

using ScenarioFunction = int (*)();

bool registerScenario(const char *name, ScenarioFunction function);
// Runs the scenario when the process was started for one; -1 otherwise.
int runRequestedScenario(int argc, char **argv);

struct ChildResult
{
    bool finished = false;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Starts this test program for the named scenario, with the given environment
// (the current one when empty), and waits for it to end.
ChildResult runScenario(const QString &name, const QProcessEnvironment &environment = {}, int timeoutMs = 30000);

} // namespace KorvanTest

// KORVAN_SCENARIO(name) { ... return exitCode; }
#define KORVAN_SCENARIO(name)                                                                      \
    static int name##_scenario();                                                                  \
    [[maybe_unused]] static const bool name##_registered =                                         \
        KorvanTest::registerScenario(#name, &name##_scenario);                                     \
    static int name##_scenario()
