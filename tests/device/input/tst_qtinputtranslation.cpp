#include "device/input/QtInputTranslation.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QHash>

namespace {

struct UsKey
{
    int keycode = 0;
    bool shift = false;
};

// What each printable ASCII character is on a US keyboard, written out row by
// row as a person reads the keyboard.
QHash<int, UsKey> usKeyboard()
{
    QHash<int, UsKey> keys;
    keys.insert(' ', {62, false});
    const QString digits = "0123456789";
    const QString shiftedDigits = ")!@#$%^&*(";
    for (int i = 0; i < 10; ++i) {
        keys.insert(digits.at(i).unicode(), {7 + i, false});
        keys.insert(shiftedDigits.at(i).unicode(), {7 + i, true});
    }
    for (int i = 0; i < 26; ++i) {
        keys.insert('a' + i, {29 + i, false});
        keys.insert('A' + i, {29 + i, true});
    }
    const struct
    {
        char plain;
        char shifted;
        int keycode;
    } punctuation[] = {{'\'', '"', 75}, {',', '<', 55}, {'-', '_', 69}, {'.', '>', 56},
                       {'/', '?', 76},  {';', ':', 74}, {'=', '+', 70}, {'[', '{', 71},
                       {'\\', '|', 73}, {']', '}', 72}, {'`', '~', 68}};
    for (const auto &p : punctuation) {
        keys.insert(p.plain, {p.keycode, false});
        keys.insert(p.shifted, {p.keycode, true});
    }
    return keys;
}

bool isLowerCaseLetter(int code)
{
    return code >= 'a' && code <= 'z';
}

} // namespace

class TestQtInputTranslation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every printable key under every single modifier, against the keyboard.
    void printableKeysUnderModifiers()
    {
        const QHash<int, UsKey> keyboard = usKeyboard();
        QCOMPARE(keyboard.size(), 0x7f - 0x20);
        const struct
        {
            const char *name;
            int modifiers;
            bool blocks;
        } modifiers[] = {{"none", Qt::NoModifier, false},
                         {"Shift", Qt::ShiftModifier, false},
                         {"Control", Qt::ControlModifier, false},
                         {"Alt", Qt::AltModifier, true},
                         {"Meta", Qt::MetaModifier, true}};
        for (int key = 0x20; key <= 0x7e; ++key) {
            const UsKey expected = keyboard.value(key);
            for (const auto &modifier : modifiers) {
                const int want = modifier.blocks || isLowerCaseLetter(key) ? 0 : expected.keycode;
                const QByteArray where = QByteArray("key 0x") + QByteArray::number(key, 16) + " with "
                                         + modifier.name;
                QVERIFY2(androidKeycodeForQtKey(key, modifier.modifiers) == want, where.constData());
            }

            // The same character typed as text.
            int keycode = -1;
            bool shift = true;
            QVERIFY(androidKeyForCharacter(QString(QChar(key)), &keycode, &shift));
            QCOMPARE(keycode, expected.keycode);
            QCOMPARE(shift, expected.shift);

            // As a key code, only the shifted symbols count.
            keycode = -1;
            shift = true;
            const bool symbol = expected.shift && !QChar(key).isLetter();
            QCOMPARE(androidKeyForShiftedSymbolKey(key, &keycode, &shift), symbol);
            QCOMPARE(keycode, symbol ? expected.keycode : 0);
            QCOMPARE(shift, symbol);

            QVERIFY(!shouldInjectKeyAsText(key, Qt::NoModifier, QString(QChar(key))));
        }
    }

    void namedKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("keycode");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 111;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << 61;
        QTest::newRow("Backtab") << int(Qt::Key_Backtab) << 0;
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 67;
        QTest::newRow("Return") << int(Qt::Key_Return) << 66;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << 160;
        QTest::newRow("Insert") << int(Qt::Key_Insert) << 0;
        QTest::newRow("Delete") << int(Qt::Key_Delete) << 112;
        QTest::newRow("Pause") << int(Qt::Key_Pause) << 0;
        QTest::newRow("Print") << int(Qt::Key_Print) << 0;
        QTest::newRow("SysReq") << int(Qt::Key_SysReq) << 0;
        QTest::newRow("Clear") << int(Qt::Key_Clear) << 0;
        QTest::newRow("Home") << int(Qt::Key_Home) << 122;
        QTest::newRow("End") << int(Qt::Key_End) << 123;
        QTest::newRow("Left") << int(Qt::Key_Left) << 21;
        QTest::newRow("Up") << int(Qt::Key_Up) << 19;
        QTest::newRow("Right") << int(Qt::Key_Right) << 22;
        QTest::newRow("Down") << int(Qt::Key_Down) << 20;
        QTest::newRow("PageUp") << int(Qt::Key_PageUp) << 92;
        QTest::newRow("PageDown") << int(Qt::Key_PageDown) << 93;
        QTest::newRow("unassigned in range") << int(Qt::Key_Clear) + 1 << 0;
        QTest::newRow("F1") << int(Qt::Key_F1) << 0;
        QTest::newRow("Shift") << int(Qt::Key_Shift) << 0;
        QTest::newRow("below blank") << 0x1f << 0;
        QTest::newRow("DEL") << 0x7f << 0;
        QTest::newRow("e acute") << 0xe9 << 0;
    }
    // Named keys keep their code whatever the modifiers.
    void namedKeys()
    {
        QFETCH(int, key);
        QFETCH(int, keycode);
        for (const int modifiers : {int(Qt::NoModifier), int(Qt::AltModifier), int(Qt::MetaModifier),
                                    int(Qt::ControlModifier | Qt::ShiftModifier)})
            QCOMPARE(androidKeycodeForQtKey(key, modifiers), keycode);
    }

    void characterEdgeCases()
    {
        int keycode = 5;
        bool shift = true;
        // Failing before the lookup leaves the outputs as they were.
        QVERIFY(!androidKeyForCharacter("ab", &keycode, &shift));
        QVERIFY(!androidKeyForCharacter(QString(), &keycode, &shift));
        QVERIFY(!androidKeyForCharacter("\t", &keycode, &shift));
        QVERIFY(!androidKeyForCharacter("a", nullptr, &shift));
        QVERIFY(!androidKeyForCharacter("a", &keycode, nullptr));
        QVERIFY(!androidKeyForShiftedSymbolKey('!', nullptr, &shift));
        QVERIFY(!androidKeyForShiftedSymbolKey('!', &keycode, nullptr));
        QCOMPARE(keycode, 5);
        QVERIFY(shift);

        // A printable character that no key types fails with both cleared.
        QVERIFY(!androidKeyForCharacter(QString::fromUtf8("é"), &keycode, &shift));
        QCOMPARE(keycode, 0);
        QVERIFY(!shift);

        QVERIFY(androidKeyForCharacter("A", &keycode, &shift));
        QCOMPARE(keycode, 29);
        QVERIFY(shift);
        QVERIFY(androidKeyForCharacter("a", &keycode, &shift));
        QCOMPARE(keycode, 29);
        QVERIFY(!shift);

        QVERIFY(androidKeyForShiftedSymbolKey(0x21, &keycode, &shift));
        QCOMPARE(keycode, 8);
        QVERIFY(shift);
        QVERIFY(!androidKeyForShiftedSymbolKey(0x31, &keycode, &shift));
        QCOMPARE(keycode, 0);
        QVERIFY(!shift);
        QVERIFY(!androidKeyForShiftedSymbolKey(int(Qt::Key_Return), &keycode, &shift));
    }

    void injectAsText_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("inject");
        QTest::newRow("u diaeresis without key code") << 0 << 0 << QString::fromUtf8("ü") << true;
        QTest::newRow("u diaeresis on its Qt key") << int(Qt::Key_Udiaeresis) << 0 << QString::fromUtf8("ü") << true;
        QTest::newRow("ASCII A") << int(Qt::Key_A) << int(Qt::ShiftModifier) << "A" << false;
        QTest::newRow("non-ASCII on a key with a code") << int(Qt::Key_A) << 0 << QString::fromUtf8("ä") << false;
        QTest::newRow("non-ASCII with Alt on a letter key")
            << int(Qt::Key_A) << int(Qt::AltModifier) << QString::fromUtf8("å") << true;
        QTest::newRow("non-ASCII on a shifted symbol key") << int('@') << 0 << QString::fromUtf8("€") << false;
        QTest::newRow("two units") << 0 << 0 << QString::fromUtf8("üü") << false;
        QTest::newRow("surrogate pair") << 0 << 0 << QString::fromUtf8("😀") << false;
        QTest::newRow("C1 control character") << 0 << 0 << QString(QChar(0x85)) << false;
        QTest::newRow("empty") << 0 << 0 << QString() << false;
    }
    void injectAsText()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(bool, inject);
        QCOMPARE(shouldInjectKeyAsText(key, modifiers, text), inject);
    }

    void metaState_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("meta");
        QTest::newRow("none") << int(Qt::NoModifier) << 0;
        QTest::newRow("Shift") << int(Qt::ShiftModifier) << 0x1;
        QTest::newRow("Alt") << int(Qt::AltModifier) << 0x2;
        QTest::newRow("Control") << int(Qt::ControlModifier) << 0x1000;
        QTest::newRow("Meta") << int(Qt::MetaModifier) << 0x10000;
        QTest::newRow("Shift and Control") << int(Qt::ShiftModifier | Qt::ControlModifier) << 0x1001;
        QTest::newRow("all four") << int(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)
                                  << 0x11003;
        QTest::newRow("keypad and group switch ignored")
            << int(Qt::KeypadModifier | Qt::GroupSwitchModifier | Qt::AltModifier) << 0x2;
    }
    void metaState()
    {
        QFETCH(int, modifiers);
        QFETCH(int, meta);
        QCOMPARE(androidMetaStateForQtModifiers(modifiers), meta);
    }

    void mouseButtons_data()
    {
        QTest::addColumn<int>("qt");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("single");
        QTest::newRow("none") << 0 << 0 << 0;
        QTest::newRow("left") << int(Qt::LeftButton) << 1 << 1;
        QTest::newRow("right") << int(Qt::RightButton) << 2 << 2;
        QTest::newRow("middle") << int(Qt::MiddleButton) << 4 << 4;
        QTest::newRow("back") << int(Qt::BackButton) << 8 << 8;
        QTest::newRow("forward") << int(Qt::ForwardButton) << 16 << 16;
        QTest::newRow("left and right") << 3 << 3 << 0;
        QTest::newRow("six low bits") << 0x3f << 0x1f << 0;
        QTest::newRow("extra button 3") << int(Qt::ExtraButton3) << 0 << 0;
    }
    void mouseButtons()
    {
        QFETCH(int, qt);
        QFETCH(int, state);
        QFETCH(int, single);
        QCOMPARE(androidButtonsForQtButtons(qt), state);
        QCOMPARE(androidButtonForQtButton(qt), single);
    }
};

KORVAN_TEST_MAIN(TestQtInputTranslation)

#include "tst_qtinputtranslation.moc"
