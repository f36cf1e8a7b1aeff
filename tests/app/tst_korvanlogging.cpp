#include "app/KorvanLogging.h"
#include "app/KorvanLoggingTesting.h"
#include "app/LogCategories.h"
#include "support/ChildScenario.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>

// Each scenario is a fresh process: the handler and the banner exist once per process.

KORVAN_SCENARIO(diagnosticsOff)
{
    KorvanLogging::initialize(false);
    qCDebug(logUi) << "hidden debug";
    qCInfo(logNet) << "hidden info";
    qCWarning(logDevice) << "visible warning";
    qCritical("visible critical");
    return 0;
}

KORVAN_SCENARIO(diagnosticsOn)
{
    KorvanLogging::initialize(true);
    qCDebug(logShare).noquote() << "first\nsecond\n\n";
    qCInfo(logAudio).noquote() << "crlf\r\n";
    qCDebug(logUi).noquote() << "";
    qCDebug(logAutomation).noquote() << R"(template \xe4\xbd\xa0 matched)";
    KorvanLogging::setDiagnosticsEnabled(false);
    qCDebug(logUi) << "after switch off";
    KorvanLogging::setDiagnosticsEnabled(true);
    KorvanLogging::initialize(true);
    qCDebug(logUi) << "after second initialize";
    return 0;
}

KORVAN_SCENARIO(warningInsideTheLock)
{
    KorvanLogging::initialize(false);
    static bool raised = false;
    KorvanLoggingTesting::setInsideLockHook([] {
        if (!raised) {
            raised = true;
            qWarning("raised inside the handler");
        }
    });
    qCWarning(logDevice) << "outer warning";
    KorvanLoggingTesting::setInsideLockHook(nullptr);
    qCWarning(logDevice) << "handler still works";
    return 0;
}

KORVAN_SCENARIO(noWritableDataLocation)
{
    // The data home is a regular file, so the log folder cannot be made.
    KorvanLogging::initialize(true);
    qCWarning(logNet) << "still on standard error";
    const QString path = KorvanLogging::diagnosticLogFilePath();
    std::fprintf(stdout, "path=%s\nerror=%s\n", qPrintable(path), qPrintable(KorvanLogging::lastError()));
    return 0;
}

namespace {

const QString kLinePrefix = QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} \[%1\] \[%2\] )");

QString logPath(const QString &dataHome)
{
    return dataHome + QStringLiteral("/Korvan/Korvan-Veviv/logs/korvan-diagnostic.log");
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList matchingLines(const QString &text, const char *level, const char *category, const QString &message)
{
    const QRegularExpression line(kLinePrefix.arg(QLatin1String(level), QRegularExpression::escape(QLatin1String(category)))
                                  + QRegularExpression::escape(message) + u'$');
    QStringList found;
    for (const QString &candidate : text.split(u'\n')) {
        if (line.match(candidate).hasMatch())
            found << candidate;
    }
    return found;
}

QStringList matchingLines(const QString &text, const char *level, const char *category, const char *message)
{
    return matchingLines(text, level, category, QString::fromUtf8(message));
}

} // namespace

class TestKorvanLogging : public QObject
{
    Q_OBJECT

private:
    QString m_dataHome;

    KorvanTest::ChildResult run(const char *scenario)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        m_dataHome = m_dir->path();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dataHome);
        const KorvanTest::ChildResult result = KorvanTest::runScenario(QLatin1String(scenario), environment);
        [&] {
            QVERIFY2(result.finished, "the scenario did not finish");
            QCOMPARE(result.exitCode, 0);
        }();
        return result;
    }

    std::optional<QTemporaryDir> m_dir;

private Q_SLOTS:
    void init() { m_dir.emplace(); }

    void filtersDebugWhileDiagnosticsAreOff()
    {
        const KorvanTest::ChildResult result = run("diagnosticsOff");
        const QString log = readText(logPath(m_dataHome));
        const QString err = QString::fromUtf8(result.standardError);

        QVERIFY(log.startsWith(QLatin1String("\n===== Korvan started ")));
        QVERIFY(log.contains(QLatin1String(" diagnostics=disabled =====\n")));
        QVERIFY(!log.contains(QLatin1String("hidden")));
        QVERIFY(!err.contains(QLatin1String("hidden")));
        for (const QString &text : {log, err}) {
            QCOMPARE(matchingLines(text, "WARN", "korvan.device", "visible warning").size(), 1);
            QCOMPARE(matchingLines(text, "ERROR", "default", "visible critical").size(), 1);
        }
        // Warnings are also passed on to Qt's own handler, which prints them again.
        QCOMPARE(err.count(QLatin1String("visible warning")), 2);
    }

    void writesEveryLineOfAMessageWithItsPrefix()
    {
        run("diagnosticsOn");
        const QString log = readText(logPath(m_dataHome));

        QCOMPARE(log.count(QLatin1String("===== Korvan started ")), 2);
        QCOMPARE(log.count(QLatin1String(" diagnostics=enabled =====")), 2);
        QCOMPARE(matchingLines(log, "DEBUG", "korvan.share", "first").size(), 1);
        QCOMPARE(matchingLines(log, "DEBUG", "korvan.share", "second").size(), 1);
        QCOMPARE(matchingLines(log, "DEBUG", "korvan.share", QString()).size(), 0);
        QCOMPARE(matchingLines(log, "INFO", "korvan.audio", "crlf").size(), 1);
        QVERIFY(!log.contains(u'\r'));
        QCOMPARE(matchingLines(log, "DEBUG", "korvan.ui", QString()).size(), 1);
        QCOMPARE(matchingLines(log, "DEBUG", "korvan.automation",
                               QString::fromUtf8("template \xe4\xbd\xa0 matched")).size(), 1);
        QVERIFY(!log.contains(QLatin1String("after switch off")));
        QCOMPARE(matchingLines(log, "DEBUG", "korvan.ui", "after second initialize").size(), 1);
    }

    void survivesAWarningRaisedInsideItself()
    {
        const KorvanTest::ChildResult result = run("warningInsideTheLock");
        const QString log = readText(logPath(m_dataHome));
        const QString err = QString::fromUtf8(result.standardError);
        QVERIFY(err.contains(QLatin1String("raised inside the handler")));
        QCOMPARE(matchingLines(log, "WARN", "korvan.device", "outer warning").size(), 1);
        QCOMPARE(matchingLines(log, "WARN", "korvan.device", "handler still works").size(), 1);
    }

    void keepsLoggingToStandardErrorWithoutALogFolder()
    {
        QFile blocker(m_dir->path() + QStringLiteral("/data-home-is-a-file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), blocker.fileName());
        const KorvanTest::ChildResult result = KorvanTest::runScenario(QStringLiteral("noWritableDataLocation"), environment);
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
        const QString folder = blocker.fileName() + QStringLiteral("/Korvan/Korvan-Veviv/logs");
        QCOMPARE(matchingLines(QString::fromUtf8(result.standardError), "WARN", "korvan.net", "still on standard error").size(), 1);
        QVERIFY(result.standardOutput.contains("path=" + folder.toUtf8() + "/korvan-diagnostic.log\n"));
        QVERIFY(result.standardOutput.contains("error=Failed to create log directory: " + folder.toUtf8() + "\n"));
    }

    void exportFileNameCarriesTheTime()
    {
        QVERIFY(QRegularExpression(QStringLiteral(R"(^korvan-diagnostic-\d{8}-\d{6}\.log$)"))
                    .match(KorvanLogging::diagnosticLogExportFileName())
                    .hasMatch());
    }
};

KORVAN_TEST_MAIN(TestKorvanLogging)
#include "tst_korvanlogging.moc"
