#include "keymapping/KeyMappingNames.h"
#include "keymapping/MappingItemType.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTranslator>

#include <climits>

using namespace KeyMappingNames;

namespace {

constexpr int kShift = 0x02000000;
constexpr int kControl = 0x04000000; // the Command key
constexpr int kAlt = 0x08000000;
constexpr int kMeta = 0x10000000; // the Control key
constexpr int kKeypad = 0x20000000;

const QString kUnknownKey =
    QStringLiteral("Unknown key \"%1\". Use names such as A, 2, Space, Enter, F1, Up, Ctrl+Q, Numpad 5.");
const QString kCapsLock = QStringLiteral("Caps Lock is not supported on macOS.");

// Every key the name table names.
QList<int> namedKeys()
{
    QList<int> keys;
    for (int k = Qt::Key_A; k <= Qt::Key_Z; ++k)
        keys << k;
    for (int k = Qt::Key_0; k <= Qt::Key_9; ++k)
        keys << k;
    keys << Qt::Key_Space;
    for (QChar c : QStringLiteral("!@#$%^&*()-_=+[{]}\\|;:'\",<.>/?`~"))
        keys << c.unicode();
    keys << Qt::Key_Escape << Qt::Key_Tab << Qt::Key_Return << Qt::Key_Backspace << Qt::Key_Delete
         << Qt::Key_Insert << Qt::Key_Home << Qt::Key_End << Qt::Key_PageUp << Qt::Key_PageDown
         << Qt::Key_Left << Qt::Key_Right << Qt::Key_Up << Qt::Key_Down;
    for (int k = Qt::Key_F1; k <= Qt::Key_F12; ++k)
        keys << k;
    return keys;
}

// Marks every translated text with its context, so the test sees which texts
// go through translation and under which context.
class MarkingTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char * = nullptr,
                      int = -1) const override
    {
        return QStringLiteral("[%1] %2").arg(QLatin1String(context), QString::fromUtf8(sourceText));
    }
    bool isEmpty() const override { return false; }
};

} // namespace

class TestKeyMappingNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void displayText_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("display");
        QTest::newRow("command shift a") << int(Qt::Key_A) << (kControl | kShift) << "a" << "Cmd+Shift+A";
        QTest::newRow("control numpad 5") << int(Qt::Key_5) << (kKeypad | kMeta) << "5" << "Ctrl+Numpad 5";
        QTest::newRow("prefix order")
            << int(Qt::Key_Space) << (kShift | kAlt | kMeta | kControl) << " "
            << "Cmd+Ctrl+Alt+Shift+Space";
        QTest::newRow("unnamed key") << int(Qt::Key_F13) << 0 << "" << "Key_16777276";
        QTest::newRow("unnamed key with two characters") << int(Qt::Key_unknown) << 0 << "ab"
                                                         << "Key_33554431";
        QTest::newRow("unnamed key with its text") << int(Qt::Key_Eacute) << 0 << "é" << "É";
        QTest::newRow("shift with its own flag") << int(Qt::Key_Shift) << kShift << "" << "Shift+Shift";
        QTest::newRow("control is Cmd") << int(Qt::Key_Control) << 0 << "" << "Cmd";
        QTest::newRow("meta is Ctrl") << int(Qt::Key_Meta) << 0 << "" << "Ctrl";
        QTest::newRow("alt") << int(Qt::Key_Alt) << kAlt << "" << "Alt+Alt";
        QTest::newRow("return") << int(Qt::Key_Return) << 0 << "\r" << "Enter";
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << kKeypad << "" << "Numpad Enter";
        QTest::newRow("escape") << int(Qt::Key_Escape) << 0 << "" << "Esc";
        QTest::newRow("caps lock") << int(Qt::Key_CapsLock) << 0 << "" << "Caps Lock";
        QTest::newRow("page down") << int(Qt::Key_PageDown) << kAlt << "" << "Alt+PageDown";
        QTest::newRow("f12") << int(Qt::Key_F12) << 0 << "" << "F12";
        QTest::newRow("plus") << int(Qt::Key_Plus) << kShift << "+" << "Shift++";
        QTest::newRow("backslash") << int(Qt::Key_Backslash) << 0 << "\\" << "\\";
        QTest::newRow("table wins over text") << int(Qt::Key_Q) << 0 << "x" << "Q";
    }
    void displayText()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QString, display);
        QCOMPARE(keyDisplayText(key, modifiers, text), display);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("lower case with blanks") << "ctrl + shift + a" << int(Qt::Key_A) << (kMeta | kShift);
        QTest::newRow("display text") << "Cmd+Shift+A" << int(Qt::Key_A) << (kControl | kShift);
        QTest::newRow("long words")
            << "Command+Option+Control+x" << int(Qt::Key_X) << (kControl | kAlt | kMeta);
        QTest::newRow("lone plus") << "+" << int(Qt::Key_Plus) << 0;
        QTest::newRow("shift plus") << "Shift++" << int(Qt::Key_Plus) << kShift;
        QTest::newRow("cmd cmd") << "Cmd+Cmd" << int(Qt::Key_Control) << 0;
        QTest::newRow("ctrl key") << "Ctrl" << int(Qt::Key_Meta) << 0;
        QTest::newRow("alt alt") << "Alt+Alt" << int(Qt::Key_Alt) << 0;
        QTest::newRow("shift by number")
            << "Shift+Alt+Key_16777248" << int(Qt::Key_Shift) << kAlt;
        QTest::newRow("numpad lower case") << "numpad 5" << int(Qt::Key_5) << kKeypad;
        QTest::newRow("modifier and numpad") << "Ctrl+Numpad 5" << int(Qt::Key_5) << (kMeta | kKeypad);
        QTest::newRow("key by number") << "Key_65" << int(Qt::Key_A) << 0;
        QTest::newRow("key by number, lower case") << "key_16777276" << int(Qt::Key_F13) << 0;
        QTest::newRow("enter is return") << "enter" << int(Qt::Key_Return) << 0;
        QTest::newRow("trimmed") << "  Esc  " << int(Qt::Key_Escape) << 0;
        QTest::newRow("upper case name") << "SPACE" << int(Qt::Key_Space) << 0;
        QTest::newRow("function key") << "f12" << int(Qt::Key_F12) << 0;
        QTest::newRow("tilde") << "Cmd+Shift+~" << int(Qt::Key_AsciiTilde) << (kControl | kShift);
        QTest::newRow("unknown word stays in the name")
            << "Shift+Page+Up" << int(Qt::Key_unknown) << -1;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        int parsedKey = -7;
        int parsedModifiers = -7;
        QString error;
        const bool ok = parseKeyDisplayText(text, parsedKey, parsedModifiers, &error);
        if (modifiers < 0) {
            QVERIFY(!ok);
            QCOMPARE(error, kUnknownKey.arg(text));
            return;
        }
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(parsedKey, key);
        QCOMPARE(parsedModifiers, modifiers);
        QVERIFY(error.isEmpty());
    }

    void parseFailures_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << "" << "Key is empty.";
        QTest::newRow("blanks") << "   " << "Key is empty.";
        QTest::newRow("nothing after plus") << "Ctrl+" << kUnknownKey.arg("Ctrl+");
        QTest::newRow("unknown modifier") << "Hyper+A" << kUnknownKey.arg("Hyper+A");
        QTest::newRow("numpad with plus") << "Numpad+5" << kUnknownKey.arg("Numpad+5");
        QTest::newRow("quoted untrimmed") << " Foo " << kUnknownKey.arg(" Foo ");
        QTest::newRow("key zero") << "Key_0" << kUnknownKey.arg("Key_0");
        QTest::newRow("negative key") << "Key_-5" << kUnknownKey.arg("Key_-5");
        QTest::newRow("key too large") << "Key_99999999999" << kUnknownKey.arg("Key_99999999999");
        QTest::newRow("key not a number") << "Key_abc" << kUnknownKey.arg("Key_abc");
        QTest::newRow("key without number") << "Key_" << kUnknownKey.arg("Key_");
        QTest::newRow("letter outside the table") << "é" << kUnknownKey.arg("é");
        QTest::newRow("caps lock by name") << "caps lock" << kCapsLock;
        QTest::newRow("caps lock with modifier") << "Shift+Caps Lock" << kCapsLock;
        QTest::newRow("caps lock by number") << "Key_16777252" << kCapsLock;
    }
    void parseFailures()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        int key = 11;
        int modifiers = 22;
        QString message;
        QVERIFY(!parseKeyDisplayText(text, key, modifiers, &message));
        QCOMPARE(message, error);
        QCOMPARE(key, 11);
        QCOMPARE(modifiers, 22);
        QVERIFY(!parseKeyDisplayText(text, key, modifiers));
    }

    void everyNamedKeyRoundTrips()
    {
        const QList<int> modifierSets{0, kShift, kControl | kShift, kMeta | kAlt, kKeypad,
                                      kControl | kMeta | kAlt | kShift | kKeypad};
        for (int key : namedKeys()) {
            for (int modifiers : modifierSets) {
                const QString display = keyDisplayText(key, modifiers, QString());
                int parsedKey = 0;
                int parsedModifiers = 0;
                QString error;
                QVERIFY2(parseKeyDisplayText(display, parsedKey, parsedModifiers, &error),
                         qPrintable(display + u' ' + error));
                QVERIFY2(parsedKey == key && parsedModifiers == modifiers, qPrintable(display));
            }
        }
        // Keys without a name come back through their number.
        int key = 0;
        int modifiers = 0;
        QVERIFY(parseKeyDisplayText(keyDisplayText(Qt::Key_F20, kAlt, QString()), key, modifiers));
        QCOMPARE(key, int(Qt::Key_F20));
        QCOMPARE(modifiers, kAlt);
        // The keypad Enter shares its name with Return.
        QVERIFY(parseKeyDisplayText(keyDisplayText(Qt::Key_Enter, 0, QString()), key, modifiers));
        QCOMPARE(key, int(Qt::Key_Return));
    }

    void mappingTypeKeys_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("key");
        const QStringList keys{"touch",         "swipe",           "playMacro",
                               "stickAnchor",   "cursorAction",    "multiTouchTap",
                               "cycleTouch",    "switchLayer",     "",
                               "mouseLook",     "mouseRelease",    "stickMove",
                               "stickCamera",   "stickHoldThenDrag", "stickClickToMove",
                               "stickCursorMode", "mouseWheelSwipe", "keyboardStickMove",
                               "keyboardStickHoldThenDrag", "keyboardStickClickToMove",
                               "mouseDirectedCast", "stickDirectionCast", "stickPositionCast",
                               "runZizoProfile", "gridSelect"};
        for (int type = 0; type < keys.size(); ++type)
            QTest::addRow("type %d", type) << type << keys.at(type);
        QTest::newRow("type -1") << -1 << "";
        QTest::newRow("type 25") << 25 << "";
    }
    void mappingTypeKeys()
    {
        QFETCH(int, type);
        QFETCH(QString, key);
        QCOMPARE(mappingTypeKey(type), key);
        if (!key.isEmpty())
            QCOMPARE(mappingTypeFromKey(key), std::optional<int>(type));
    }

    void unknownLookupsFindNothing()
    {
        for (const QString &text : {QStringLiteral("Touch"), QStringLiteral(" touch"),
                                    QStringLiteral(""), QStringLiteral("keyboardStick")})
            QVERIFY(!mappingTypeFromKey(text));
        for (const QString &text : {QStringLiteral("Left"), QStringLiteral("left "), QStringLiteral("")})
            QVERIFY(!mouseButtonFromKey(text));
        for (const QString &text : {QStringLiteral("Gyro"), QStringLiteral("south "), QStringLiteral("")})
            QVERIFY(!gamepadSourceFromKey(text));
    }

    void allowedTypeKeys_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("keyboard") << 1
                                  << QStringList{"touch", "multiTouchTap", "cycleTouch", "swipe",
                                                 "mouseDirectedCast", "keyboardStickMove",
                                                 "keyboardStickHoldThenDrag",
                                                 "keyboardStickClickToMove", "playMacro",
                                                 "runZizoProfile", "switchLayer"};
        QTest::newRow("mouse button") << 2
                                      << QStringList{"touch", "multiTouchTap", "cycleTouch", "swipe",
                                                     "playMacro", "runZizoProfile", "switchLayer"};
        QTest::newRow("mouse wheel")
            << 3 << QStringList{"mouseWheelSwipe", "touch", "multiTouchTap", "cycleTouch"};
        QTest::newRow("mouse move") << 4 << QStringList{"mouseLook"};
        QTest::newRow("gamepad button")
            << 5
            << QStringList{"touch", "swipe", "playMacro", "runZizoProfile", "stickAnchor",
                           "multiTouchTap", "cycleTouch", "switchLayer", "gridSelect"};
        QTest::newRow("trigger") << 6
                                 << QStringList{"touch", "swipe", "playMacro", "runZizoProfile",
                                                "multiTouchTap", "cycleTouch", "switchLayer"};
        QTest::newRow("stick") << 7
                               << QStringList{"stickMove", "stickDirectionCast", "stickPositionCast",
                                              "stickCamera", "stickHoldThenDrag", "stickClickToMove",
                                              "stickCursorMode"};
        QTest::newRow("motion") << 8 << QStringList{"stickCamera"};
        QTest::newRow("none") << 0 << QStringList{};
        QTest::newRow("beyond") << 9 << QStringList{};
    }
    void allowedTypeKeys()
    {
        QFETCH(int, category);
        QFETCH(QStringList, keys);
        QCOMPARE(allowedMappingTypeKeys(category), keys);
    }

    void mouseButtons_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("display");
        QTest::newRow("left") << 1 << "left" << "Left Button";
        QTest::newRow("right") << 2 << "right" << "Right Button";
        QTest::newRow("middle") << 3 << "middle" << "Middle Button";
        QTest::newRow("back") << 4 << "back" << "Back Button";
        QTest::newRow("forward") << 5 << "forward" << "Forward Button";
        QTest::newRow("wheel up") << 6 << "wheelUp" << "Wheel Up";
        QTest::newRow("wheel down") << 7 << "wheelDown" << "Wheel Down";
        QTest::newRow("move") << 8 << "move" << "Mouse Move";
        QTest::newRow("none") << 0 << "" << "";
        QTest::newRow("beyond") << 9 << "" << "";
    }
    void mouseButtons()
    {
        QFETCH(int, button);
        QFETCH(QString, key);
        QFETCH(QString, display);
        QCOMPARE(mouseButtonKey(button), key);
        QCOMPARE(mouseButtonDisplayName(button), display);
        if (!key.isEmpty())
            QCOMPARE(mouseButtonFromKey(key), std::optional<int>(button));
    }

    void gamepadSources_data()
    {
        QTest::addColumn<int>("inputType");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("display");
        QTest::newRow("south") << 0 << 0 << "south" << "South / A / B";
        QTest::newRow("east") << 0 << 1 << "east" << "East / B / A";
        QTest::newRow("west") << 0 << 2 << "west" << "West / X / Y";
        QTest::newRow("north") << 0 << 3 << "north" << "North / Y / X";
        QTest::newRow("back") << 0 << 4 << "back" << "Back";
        QTest::newRow("guide") << 0 << 5 << "guide" << "Home";
        QTest::newRow("start") << 0 << 6 << "start" << "Menu";
        QTest::newRow("L3") << 0 << 7 << "leftStickPress" << "L3";
        QTest::newRow("R3") << 0 << 8 << "rightStickPress" << "R3";
        QTest::newRow("LB") << 0 << 9 << "leftShoulder" << "LB / L1";
        QTest::newRow("RB") << 0 << 10 << "rightShoulder" << "RB / R1";
        QTest::newRow("up") << 0 << 11 << "dpadUp" << "↑";
        QTest::newRow("down") << 0 << 12 << "dpadDown" << "↓";
        QTest::newRow("left") << 0 << 13 << "dpadLeft" << "←";
        QTest::newRow("right") << 0 << 14 << "dpadRight" << "→";
        QTest::newRow("LT") << 1 << 4 << "leftTrigger" << "LT / L2";
        QTest::newRow("RT") << 1 << 5 << "rightTrigger" << "RT / R2";
        QTest::newRow("LS") << 2 << 0 << "leftStick" << "LS";
        QTest::newRow("RS") << 2 << 1 << "rightStick" << "RS";
        QTest::newRow("gyro") << 3 << 0 << "gyro" << "Gyro";
        QTest::newRow("button 15") << 0 << 15 << "" << "";
        QTest::newRow("axis 0") << 1 << 0 << "" << "";
        QTest::newRow("stick 2") << 2 << 2 << "" << "";
        QTest::newRow("motion 1") << 3 << 1 << "" << "";
        QTest::newRow("input type 4") << 4 << 0 << "" << "";
    }
    void gamepadSources()
    {
        QFETCH(int, inputType);
        QFETCH(int, index);
        QFETCH(QString, key);
        QFETCH(QString, display);
        QCOMPARE(gamepadSourceKey(inputType, index), key);
        QCOMPARE(gamepadSourceDisplayName(inputType, index), display);
        if (!key.isEmpty())
            QCOMPARE(gamepadSourceFromKey(key), std::optional<GamepadSource>(GamepadSource{inputType, index}));
    }

    void backIsBothAMouseButtonAndAGamepadButton()
    {
        QCOMPARE(gamepadSourceFromKey("back"), std::optional<GamepadSource>(GamepadSource{0, 4}));
        QCOMPARE(mouseButtonFromKey("back"), std::optional<int>(4));
    }

    void displayNamesGoThroughTranslationWhereTheyShould()
    {
        MarkingTranslator translator;
        QVERIFY(QCoreApplication::installTranslator(&translator));
        const QString mouse = mouseButtonDisplayName(MouseButtonLeft);
        const QString gyro = gamepadSourceDisplayName(GamepadInputMotion, 0);
        const QString south = gamepadSourceDisplayName(GamepadInputButton, 0);
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(mouse, QString("[KeyMappingDialog] Left Button"));
        QCOMPARE(gyro, QString("[GamepadMappingData] Gyro"));
        QCOMPARE(south, QString("South / A / B"));
    }

    void defaultLayerNames_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::newRow("negative") << -3 << "layer-1";
        QTest::newRow("first") << 0 << "layer-1";
        QTest::newRow("third") << 2 << "layer-3";
        QTest::newRow("largest") << INT_MAX << "layer-2147483648";
    }
    void defaultLayerNames()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QCOMPARE(defaultLayerName(index), name);
    }
};

KORVAN_TEST_MAIN(TestKeyMappingNames)
#include "tst_keymappingnames.moc"
