#include "app/ClipboardHelper.h"
#include "app/KorvanLogging.h"
#include "support/KorvanGuiTestMain.h"
#include "support/LogCapture.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

class TestClipboardHelper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        KorvanLogging::setDiagnosticsEnabled(true);
    }

    void copiesTextAndLogsOnlyItsLength_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("machine id") << "3f2a-77c1-secret-token";
        QTest::newRow("empty") << "";
        QTest::newRow("multi-line log") << "line 1\nline 2\n";
        QTest::newRow("non-latin") << QString::fromUtf8("\xE8\xAE\xBE\xE5\xA4\x87 \xF0\x9F\x93\xB1");
    }

    void copiesTextAndLogsOnlyItsLength()
    {
        QFETCH(QString, text);
        QGuiApplication::clipboard()->setText(QStringLiteral("previous"));
        bool copied = false;
        QStringList messages;
        {
            KorvanTest::LogCapture log;
            copied = ClipboardHelper::instance()->copyText(text);
            messages = log.lines();
        }

        QVERIFY(copied);
        QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard), text);
        QCOMPARE(messages, QStringList(QStringLiteral("ClipboardHelper copied text, length: %1").arg(text.size())));
    }

    void noDebugLineWhileDiagnosticsAreOff()
    {
        KorvanLogging::setDiagnosticsEnabled(false);
        KorvanTest::LogCapture log;
        QVERIFY(ClipboardHelper::instance()->copyText(QStringLiteral("quiet")));
        QVERIFY(log.lines().isEmpty());
    }

    void invokableFromTheInterface()
    {
        bool copied = false;
        QVERIFY(QMetaObject::invokeMethod(ClipboardHelper::instance(), "copyText", Q_RETURN_ARG(bool, copied),
                                          Q_ARG(QString, QStringLiteral("node-7"))));
        QVERIFY(copied);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("node-7"));
    }
};

KORVAN_GUI_TEST_MAIN(TestClipboardHelper)
#include "tst_clipboardhelper.moc"
