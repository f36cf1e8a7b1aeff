#include "support/ChildScenario.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QProcess>

#include <cstring>

namespace KorvanTest {

namespace {

constexpr char kScenarioOption[] = "--korvan-scenario";

QHash<QByteArray, ScenarioFunction> &scenarios()
{
    static QHash<QByteArray, ScenarioFunction> registry;
    return registry;
}

} // namespace

bool registerScenario(const char *name, ScenarioFunction function)
{
    scenarios().insert(QByteArray(name), function);
    return true;
}

int runRequestedScenario(int argc, char **argv)
{
    if (argc < 3 || std::strcmp(argv[1], kScenarioOption) != 0)
        return -1;
    const ScenarioFunction function = scenarios().value(QByteArray(argv[2]));
    if (!function)
        return 99;
    return function();
}

ChildResult runScenario(const QString &name, const QProcessEnvironment &environment, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment.isEmpty() ? QProcessEnvironment::systemEnvironment() : environment);
    process.start(QCoreApplication::applicationFilePath(), {QLatin1String(kScenarioOption), name});
    ChildResult result;
    if (!process.waitForStarted(5000))
        return result;
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

} // namespace KorvanTest
