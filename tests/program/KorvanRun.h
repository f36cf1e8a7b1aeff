#pragma once

#include "support/SlowMachine.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QStringList>

// How long the program may take from its start to its MCP server listening:
// a debug build compiling its interface on a busy machine takes tens of seconds.
constexpr int kStartMs = 60000;

// One run of a program that starts Korvan: the program itself (KORVAN_PROGRAM)
// against the stand-in web service, or the demo command; its output is
// collected as it comes.
struct KorvanRun
{
    QProcess process;
    QByteArray output;
    // At the end of the run: quit as at log-out (falling back to a kill), so
    // the program stops its phones itself; otherwise it is killed.
    bool quitAtEnd = false;

    // `program` with `arguments` in the test's environment changed by `changes`.
    KorvanRun(const QString &program, const QStringList &arguments, const QProcessEnvironment &changes)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &name : changes.keys())
            environment.insert(name, changes.value(name));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&process, &QProcess::readyRead, &process, [this] { output += process.readAll(); });
        process.start(program, arguments);
    }
#ifdef KORVAN_PROGRAM
    explicit KorvanRun(const QString &apiBaseUrl)
        : KorvanRun(QStringLiteral(KORVAN_PROGRAM), {}, apiEnvironment(apiBaseUrl))
    {
    }
    static QProcessEnvironment apiEnvironment(const QString &apiBaseUrl)
    {
        QProcessEnvironment changes;
        changes.insert(QStringLiteral("KORVAN_API_BASE_URL"), apiBaseUrl);
        return changes;
    }
#endif
    ~KorvanRun()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        if (quitAtEnd) {
            process.terminate();
            if (process.waitForFinished(KorvanTest::scaledMs(20000)))
                return;
        }
        process.kill();
        process.waitForFinished(5000);
    }
    KorvanRun(const KorvanRun &) = delete;
    KorvanRun &operator=(const KorvanRun &) = delete;

    // Asks the program to quit as the system does at log-out.
    bool terminate()
    {
        process.terminate();
        return process.waitForFinished(KorvanTest::scaledMs(30000));
    }
};
