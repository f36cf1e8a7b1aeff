#include "app/ClipboardHelper.h"
#include "support/KorvanTestMain.h"

// Without a graphical application object there is no clipboard: the copy is
// refused with a warning instead of touching a missing platform.
class TestClipboardWithoutGui : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusesWithoutClipboard()
    {
        QTest::ignoreMessage(QtWarningMsg, "ClipboardHelper: system clipboard is unavailable");
        QCOMPARE(ClipboardHelper::instance()->copyText(QStringLiteral("text")), false);
    }
};

KORVAN_TEST_MAIN(TestClipboardWithoutGui)
#include "tst_clipboardwithoutgui.moc"
