// Desktop keys, typed text and the clipboard actions of a Controller, checked
// by the bytes that reach the phone's end of the control socket, and the
// privacy of typed text in the diagnostic log.

#include "app/KorvanLogging.h"
#include "keymapping/KeyMappingProfile.h"
#include "support/ControlLink.h"
#include "support/KorvanTestMain.h"
#include "support/LogCapture.h"
#include "support/SlowMachine.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtTest/QSignalSpy>

namespace {

constexpr int kPress = 6;
constexpr int kRelease = 7;
constexpr int kCtrl = Qt::ControlModifier;
constexpr int kShift = Qt::ShiftModifier;

// One InjectKeycode as the phone reads it.
struct WireKey
{
    int action = -1;
    int keycode = 0;
    int repeat = 0;
    int metastate = 0;
    bool operator==(const WireKey &) const = default;
};

char *toString(const WireKey &key)
{
    return QTest::toString(QStringLiteral("(%1, %2, %3, 0x%4)")
                               .arg(key.action)
                               .arg(key.keycode)
                               .arg(key.repeat)
                               .arg(key.metastate, 0, 16));
}

std::optional<WireKey> decodeKey(const QByteArray &b)
{
    if (b.size() != 14 || b.at(0) != 0)
        return std::nullopt;
    return WireKey{quint8(b.at(1)), qFromBigEndian<qint32>(b.constData() + 2),
                   qFromBigEndian<qint32>(b.constData() + 6), qFromBigEndian<qint32>(b.constData() + 10)};
}

QList<WireKey> keysOf(const QList<ControlSocketPeer::Message> &messages)
{
    QList<WireKey> keys;
    for (const ControlSocketPeer::Message &m : messages) {
        if (const auto key = decodeKey(m.bytes))
            keys << *key;
    }
    return keys;
}

// A SetClipboard message: sequence, paste flag and text.
struct WireClipboard
{
    quint64 sequence = 0;
    bool paste = false;
    QString text;
};

std::optional<WireClipboard> decodeClipboard(const QByteArray &b)
{
    if (b.size() < 14 || b.at(0) != 9)
        return std::nullopt;
    const auto length = qFromBigEndian<quint32>(b.constData() + 10);
    return WireClipboard{qFromBigEndian<quint64>(b.constData() + 1), b.at(9) != 0,
                         QString::fromUtf8(b.mid(14, length))};
}

std::optional<QString> decodeInjectText(const QByteArray &b)
{
    if (b.size() < 5 || b.at(0) != 1)
        return std::nullopt;
    const auto length = qFromBigEndian<quint32>(b.constData() + 1);
    return QString::fromUtf8(b.mid(5, length));
}

// Sends a marker key after the case and waits for it, so that "nothing
// else was sent" is read from a complete stream.
QList<ControlSocketPeer::Message> settle(ControlLink &link)
{
    link.controller->injectAndroidKeycode(0, 999, 0);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < KorvanTest::scaledMs(5000)) {
        QList<ControlSocketPeer::Message> all = link.peer.messages();
        if (!all.isEmpty() && decodeKey(all.last().bytes) == WireKey{0, 999, 0, 0}) {
            all.removeLast();
            return all;
        }
        // Waits for one more message than has come so far.
        link.peer.waitForMessages(all.size() + 1, 50);
    }
    return {};
}

} // namespace

class TestControllerKeyboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { KorvanLogging::initialize(true); }

    // A key the tables map goes down and up with the values of its press.
    void keysBecomeAndroidKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("keycode");
        QTest::addColumn<int>("metastate");
        QTest::newRow("a") << int(Qt::Key_A) << 0 << "a" << 29 << 0;
        QTest::newRow("shift+1 types !") << int(Qt::Key_Exclam) << kShift << "!" << 8 << 0x1;
        QTest::newRow("ctrl+a") << int(Qt::Key_A) << kCtrl << QString(QChar(1)) << 29 << 0x1000;
        QTest::newRow("enter") << int(Qt::Key_Return) << 0 << "\r" << 66 << 0;
        QTest::newRow("shift+left") << int(Qt::Key_Left) << kShift << "" << 21 << 0x1;
    }
    void keysBecomeAndroidKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(int, keycode);
        QFETCH(int, metastate);
        ControlLink link;
        QVERIFY(link.open());
        Controller &c = *link.controller;
        QSignalSpy started(&c, &Controller::manualControlStarted);
        c.handleKeyEvent(kPress, key, modifiers, text, false);
        QVERIFY(started.count() >= 1);
        // An auto-repeat sends another down, repeat still 0.
        c.handleKeyEvent(kPress, key, modifiers, text, true);
        // The release comes without the modifiers: the press's values hold.
        c.handleKeyEvent(kRelease, key, 0, QString(), false);
        const QList<WireKey> keys = keysOf(settle(link));
        QCOMPARE(keys, (QList<WireKey>{{0, keycode, 0, metastate}, {0, keycode, 0, metastate},
                                       {1, keycode, 0, metastate}}));
    }

    void unmappedKeySendsNothing()
    {
        ControlLink link;
        QVERIFY(link.open());
        KorvanTest::LogCapture log;
        link.controller->handleKeyEvent(kPress, Qt::Key_F1, 0, QString());
        link.controller->handleKeyEvent(kRelease, Qt::Key_F1, 0, QString());
        link.controller->injectAndroidKeycode(0, 0, 0);
        QVERIFY(settle(link).isEmpty());
        QCOMPARE(log.lines().filter("keyboard unmapped").size(), 2);
        QCOMPARE(log.lines().filter("injectAndroidKeycode skipped unknown keycode").size(), 1);
    }

    // Ctrl+C copies on the phone and nothing else for the press; its release
    // is an ordinary key up. Ctrl+X cuts; Ctrl+V pastes.
    void clipboardShortcuts()
    {
        ControlLink link;
        QVERIFY(link.open());
        Controller &c = *link.controller;
        c.handleKeyEvent(kPress, Qt::Key_C, kCtrl, QString(QChar(3)));
        c.handleKeyEvent(kRelease, Qt::Key_C, kCtrl, QString(QChar(3)));
        c.handleKeyEvent(kPress, Qt::Key_X, kCtrl | kShift, QString());
        c.handleKeyEvent(kPress, Qt::Key_V, kCtrl, QString(QChar(22)));
        QCOMPARE(keysOf(settle(link)), (QList<WireKey>{{0, 278, 0, 0},
                                                       {1, 278, 0, 0},
                                                       {1, 31, 0, 0x1000},
                                                       {0, 277, 0, 0},
                                                       {1, 277, 0, 0},
                                                       {0, 113, 0, 0x3000},
                                                       {0, 50, 0, 0x3000},
                                                       {1, 50, 0, 0x3000},
                                                       {1, 113, 0, 0}}));
    }

    // A character no key types goes as text; its release is skipped.
    void nonAsciiKeyIsTyped_data()
    {
        QTest::addColumn<bool>("clipboardAllowed");
        QTest::newRow("clipboard") << true;
        QTest::newRow("no clipboard") << false;
    }
    void nonAsciiKeyIsTyped()
    {
        QFETCH(bool, clipboardAllowed);
        ControlLink link;
        QVERIFY(link.open());
        Controller &c = *link.controller;
        c.setClipboardAllowed(clipboardAllowed);
        QSignalSpy rejected(&c, &Controller::textInputRejected);
        KorvanTest::LogCapture log;
        c.handleKeyEvent(kPress, 0xc9, 0, QStringLiteral("é"));
        c.handleKeyEvent(kRelease, 0xc9, 0, QStringLiteral("é"));
        const QList<ControlSocketPeer::Message> sent = settle(link);
        QCOMPARE(log.lines().filter("keyboard skip key up after direct text inject").size(), 1);
        if (clipboardAllowed) {
            QCOMPARE(sent.size(), 1);
            const auto clip = decodeClipboard(sent.at(0).bytes);
            QVERIFY(clip);
            QCOMPARE(clip->text, QStringLiteral("é"));
            QVERIFY(clip->paste);
            QCOMPARE(rejected.count(), 0);
        } else {
            // The phone's injected text takes ASCII only.
            QVERIFY(sent.isEmpty());
            QCOMPARE(rejected.count(), 1);
            QCOMPARE(rejected.at(0).at(0).toString(), QStringLiteral("device.text_input_unicode_unsupported"));
        }
    }

    // Text through the clipboard (numbered from 1, pasting itself) when the
    // phone allows it, else as injected text.
    void typedText()
    {
        ControlLink link;
        QVERIFY(link.open());
        Controller &c = *link.controller;
        QSignalSpy rejected(&c, &Controller::textInputRejected);
        c.actionInputText(QStringLiteral("hello"));
        quint64 sequence = 0;
        QString error;
        QVERIFY(c.setDeviceClipboard(QStringLiteral("x"), false, sequence, error));
        QCOMPARE(sequence, 2u);
        c.setClipboardAllowed(false);
        c.actionInputText(QStringLiteral("hello"));
        QVERIFY(!c.setDeviceClipboard(QStringLiteral("x"), false, sequence, error));
        QCOMPARE(sequence, 0u);
        QCOMPARE(error, QStringLiteral("device.clipboard_unavailable"));
        c.actionInputText(QString());
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(rejected.at(0).at(0).toString(), QStringLiteral("device.text_input_empty"));

        const QList<ControlSocketPeer::Message> sent = settle(link);
        QCOMPARE(sent.size(), 3);
        const auto first = decodeClipboard(sent.at(0).bytes);
        QVERIFY(first);
        QCOMPARE(first->sequence, 1u);
        QVERIFY(first->paste);
        QCOMPARE(first->text, QStringLiteral("hello"));
        const auto second = decodeClipboard(sent.at(1).bytes);
        QVERIFY(second);
        QCOMPARE(second->sequence, 2u);
        QVERIFY(!second->paste);
        QCOMPARE(decodeInjectText(sent.at(2).bytes), std::optional<QString>(QStringLiteral("hello")));
    }

    // Without a control socket, text and paste report the lost channel; a
    // refused clipboard message still uses up its number.
    void withoutSocket()
    {
        TestControllerOwner owner;
        Controller c(&owner, nullptr);
        QSignalSpy rejected(&c, &Controller::textInputRejected);
        c.actionPaste();
        c.actionInputText(QStringLiteral("hi"));
        c.handleKeyEvent(kPress, Qt::Key_V, kCtrl, QString());
        QCOMPARE(rejected.count(), 3);
        for (const QList<QVariant> &args : rejected)
            QCOMPARE(args.at(0).toString(), QStringLiteral("device.control_channel_disconnected"));
        quint64 sequence = 7;
        QString error;
        QVERIFY(!c.inputText(QStringLiteral("hi"), false, sequence, error));
        QCOMPARE(sequence, 0u);
        QVERIFY(!c.setDeviceClipboard(QStringLiteral("hi"), false, sequence, error));
        c.setClipboardAllowed(false);
        QVERIFY(!c.inputText(QStringLiteral("hi"), false, sequence, error));
        QCOMPARE(error, QStringLiteral("device.control_channel_disconnected"));
    }

    // A key pressed unmapped and taken by a mapping at its release is
    // lifted on the phone with its press's values; the mapping gets it.
    void mappedReleaseLiftsTheRawKey()
    {
        ControlLink link;
        QVERIFY(link.open());
        Controller &c = *link.controller;
        c.handleKeyEvent(kPress, Qt::Key_Q, 0, QStringLiteral("q"));
        KeyMappingProfile profile;
        profile.layerList().append(KeyMappingLayer{});
        MappingItem item;
        item.id = createMappingId();
        item.keyCode = Qt::Key_Q;
        item.type = MIT_TOUCH;
        item.data.setTouch({0.5, 0.5, 1, 30});
        profile.layerList()[0].mappings.append(item);
        link.owner.profile = &profile;
        KorvanTest::LogCapture log;
        c.handleKeyEvent(kRelease, Qt::Key_Q, 0, QStringLiteral("q"));
        QCOMPARE(log.lines().filter("keyboard mapped key clears raw android key").size(), 1);
        link.owner.profile = nullptr;
        const QList<WireKey> keys = keysOf(settle(link));
        QCOMPARE(keys, (QList<WireKey>{{0, 45, 0, 0}, {1, 45, 0, 0}}));
    }

    // Typed characters never reach the diagnostic log: "text=" carries a
    // length.
    void typedTextStaysOutOfTheLog()
    {
        ControlLink link;
        QVERIFY(link.open());
        Controller &c = *link.controller;
        const QString secret = QStringLiteral("zqxj");
        for (const QChar ch : secret) {
            c.handleKeyEvent(kPress, ch.toUpper().unicode(), 0, QString(ch));
            c.handleKeyEvent(kRelease, ch.toUpper().unicode(), 0, QString(ch));
        }
        c.handleKeyEvent(kPress, 0xe9, 0, QStringLiteral("ß"));
        c.handleKeyEvent(kRelease, 0xe9, 0, QStringLiteral("ß"));
        c.handleKeyEvent(kPress, Qt::Key_F1, 0, QStringLiteral("w"));
        settle(link);
        KorvanLogging::flush();
        QFile file(KorvanLogging::diagnosticLogFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n').filter(QStringLiteral("text="));
        QVERIFY(lines.filter("keyboard inject").size() >= 8);
        QVERIFY(!lines.filter("keyboard direct text inject").isEmpty());
        QVERIFY(!lines.filter("keyboard unmapped").isEmpty());
        for (const QString &line : lines) {
            const QString after = line.mid(line.indexOf(QStringLiteral("text=")) + 5).trimmed();
            QVERIFY2(after.at(0).isDigit(), qPrintable(line));
            for (const QString &typed : {QStringLiteral("z"), QStringLiteral("q"), QStringLiteral("x"),
                                         QStringLiteral("j"), QStringLiteral("ß"), QStringLiteral("w")})
                QVERIFY2(!after.startsWith(typed) && !after.contains(u'"'), qPrintable(line));
        }
    }
};

KORVAN_TEST_MAIN(TestControllerKeyboard)
#include "tst_controllerkeyboard.moc"
