#include "app/LogLineFormat.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QDateTime>
#include <QtCore/QRegularExpression>

class TestLogLineFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void levelNames_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::newRow("debug") << int(QtDebugMsg) << "DEBUG";
        QTest::newRow("info") << int(QtInfoMsg) << "INFO";
        QTest::newRow("warning") << int(QtWarningMsg) << "WARN";
        QTest::newRow("critical") << int(QtCriticalMsg) << "ERROR";
        QTest::newRow("fatal") << int(QtFatalMsg) << "FATAL";
        QTest::newRow("unknown") << 42 << "UNKNOWN";
    }
    void levelNames()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QCOMPARE(LogLineFormat::levelName(QtMsgType(type)), name);
    }

    void prefixCarriesLocalTimeLevelAndCategory()
    {
        const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
        QCOMPARE(LogLineFormat::linePrefix(when, QtWarningMsg, "korvan.device"),
                 QStringLiteral("2026-03-04T05:06:07.089 [WARN] [korvan.device] "));
        QCOMPARE(LogLineFormat::linePrefix(when, QtDebugMsg, nullptr),
                 QStringLiteral("2026-03-04T05:06:07.089 [DEBUG] [default] "));
        QCOMPARE(LogLineFormat::linePrefix(when, QtDebugMsg, ""),
                 QStringLiteral("2026-03-04T05:06:07.089 [DEBUG] [default] "));
    }

    void bannerFollowsAnEmptyLine()
    {
        const QDateTime when(QDate(2026, 12, 1), QTime(0, 0));
        QCOMPARE(LogLineFormat::startBanner(when, true),
                 QStringLiteral("\n===== Korvan started 2026-12-01T00:00:00.000 diagnostics=enabled =====\n"));
        QVERIFY(LogLineFormat::startBanner(when, false).contains(QLatin1String("diagnostics=disabled")));
    }

    void escapedUtf8_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        const QString ni = QString::fromUtf8("\xe4\xbd\xa0");
        QTest::newRow("backslash escapes") << R"(name: \xe4\xbd\xa0!)" << QStringLiteral("name: ") + ni + u'!';
        QTest::newRow("bare escapes") << QStringLiteral("xe4xbdxa0") << ni;
        QTest::newRow("mixed forms in one run") << QStringLiteral("\\xe4xbd\\xa0") << ni;
        QTest::newRow("two characters") << R"(\xe4\xbd\xa0\xe5\xa5\xbd)" << ni + QString::fromUtf8("\xe5\xa5\xbd");
        QTest::newRow("ascii bytes stay") << R"(\x41\x42)" << R"(\x41\x42)";
        QTest::newRow("single high byte stays") << R"(a\xe4b)" << R"(a\xe4b)";
        QTest::newRow("invalid utf8 stays") << R"(\xff\xfe)" << R"(\xff\xfe)";
        QTest::newRow("truncated sequence stays") << R"(\xe4\xbd)" << R"(\xe4\xbd)";
        QTest::newRow("escape cut at the end") << QStringLiteral("value x4") << QStringLiteral("value x4");
        QTest::newRow("ordinary words") << QStringLiteral("max 0xff exit") << QStringLiteral("max 0xff exit");
        QTest::newRow("empty") << QString() << QString();
    }
    void escapedUtf8()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(LogLineFormat::restoreEscapedUtf8(input), expected);
    }

    void messageLines_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("trailing empty lines dropped") << QStringLiteral("a\nb\n\n") << QStringList{"a", "b"};
        QTest::newRow("empty message is one line") << QString() << QStringList{QString()};
        QTest::newRow("only line feeds") << QStringLiteral("\n\n") << QStringList{QString()};
        QTest::newRow("inner empty line kept") << QStringLiteral("a\n\nb") << QStringList{"a", "", "b"};
        QTest::newRow("carriage returns cut") << QStringLiteral("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("only one carriage return cut") << QStringLiteral("a\r\r") << QStringList{"a\r"};
    }
    void messageLines()
    {
        QFETCH(QString, message);
        QFETCH(QStringList, lines);
        QCOMPARE(LogLineFormat::messageLines(message), lines);
    }
};

KORVAN_TEST_MAIN(TestLogLineFormat)
#include "tst_loglineformat.moc"
