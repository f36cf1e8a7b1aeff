#include "keymapping/KeyMappingNames.h"

#include "keymapping/MappingItemType.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QList>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace KeyMappingNames {
namespace {

constexpr int kShiftFlag = int(Qt::ShiftModifier);
constexpr int kControlFlag = int(Qt::ControlModifier); // the Command key
constexpr int kMetaFlag = int(Qt::MetaModifier);       // the Control key
constexpr int kAltFlag = int(Qt::AltModifier);
constexpr int kKeypadFlag = int(Qt::KeypadModifier);

constexpr QStringView kNumpadPrefix = u"Numpad ";
constexpr QStringView kKeyNumberPrefix = u"Key_";

struct KeyNameRow
{
    int key;
    QStringView name;
};

// Searched from the first row: two rows say "Enter", so the name finds Return.
const QList<KeyNameRow> &keyNameTable()
{
    static const QList<KeyNameRow> table = [] {
        static constexpr char16_t letters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        static constexpr char16_t digits[] = u"0123456789";
        // Each key code equals the code point of its character.
        static constexpr char16_t punctuation[] = u"!@#$%^&*()-_=+[{]}\\|;:'\",<.>/?`~";
        QList<KeyNameRow> rows;
        for (int i = 0; i < 26; ++i)
            rows.append({Qt::Key_A + i, QStringView(letters + i, 1)});
        for (int i = 0; i < 10; ++i)
            rows.append({Qt::Key_0 + i, QStringView(digits + i, 1)});
        rows.append({Qt::Key_Space, u"Space"});
        for (const QChar &c : QStringView(punctuation))
            rows.append({int(c.unicode()), QStringView(&c, 1)});
        rows.append({Qt::Key_Escape, u"Esc"});
        rows.append({Qt::Key_Tab, u"Tab"});
        rows.append({Qt::Key_Return, u"Enter"});
        rows.append({Qt::Key_Enter, u"Enter"});
        rows.append({Qt::Key_Backspace, u"Backspace"});
        rows.append({Qt::Key_Delete, u"Delete"});
        rows.append({Qt::Key_Insert, u"Insert"});
        rows.append({Qt::Key_Home, u"Home"});
        rows.append({Qt::Key_End, u"End"});
        rows.append({Qt::Key_PageUp, u"PageUp"});
        rows.append({Qt::Key_PageDown, u"PageDown"});
        rows.append({Qt::Key_Left, u"Left"});
        rows.append({Qt::Key_Right, u"Right"});
        rows.append({Qt::Key_Up, u"Up"});
        rows.append({Qt::Key_Down, u"Down"});
        static constexpr std::array<QStringView, 12> functionKeys{
            u"F1", u"F2", u"F3", u"F4", u"F5", u"F6", u"F7", u"F8", u"F9", u"F10", u"F11", u"F12"};
        for (int i = 0; i < 12; ++i)
            rows.append({Qt::Key_F1 + i, functionKeys[i]});
        rows.append({Qt::Key_CapsLock, u"Caps Lock"});
        return rows;
    }();
    return table;
}

// Modifier keys are named before the table; on macOS Qt's Control is the
// Command key and Qt's Meta the Control key.
struct ModifierKeyRow
{
    int key;
    int flag;
    QStringView name;
};

constexpr std::array<ModifierKeyRow, 4> kModifierKeys{{
    {Qt::Key_Control, kControlFlag, u"Cmd"},
    {Qt::Key_Meta, kMetaFlag, u"Ctrl"},
    {Qt::Key_Alt, kAltFlag, u"Alt"},
    {Qt::Key_Shift, kShiftFlag, u"Shift"},
}};

struct ModifierWordRow
{
    QStringView word;
    int flag;
};

constexpr std::array<ModifierWordRow, 7> kModifierWords{{
    {u"cmd", kControlFlag},
    {u"command", kControlFlag},
    {u"ctrl", kMetaFlag},
    {u"control", kMetaFlag},
    {u"alt", kAltFlag},
    {u"option", kAltFlag},
    {u"shift", kShiftFlag},
}};

struct TypeKeyRow
{
    int type;
    QStringView key;
};

constexpr std::array<TypeKeyRow, 24> kTypeKeys{{
    {MIT_TOUCH, u"touch"},
    {MIT_SWIPE, u"swipe"},
    {MIT_PLAY_MACRO, u"playMacro"},
    {MIT_STICK_ANCHOR, u"stickAnchor"},
    {MIT_CURSOR_ACTION, u"cursorAction"},
    {MIT_MULTI_TOUCH_TAP, u"multiTouchTap"},
    {MIT_CYCLE_TOUCH, u"cycleTouch"},
    {MIT_GRID_SELECT, u"gridSelect"},
    {MIT_SWITCH_LAYER, u"switchLayer"},
    {MIT_MOUSE_LOOK, u"mouseLook"},
    {MIT_MOUSE_RELEASE, u"mouseRelease"},
    {MIT_STICK_MOVE, u"stickMove"},
    {MIT_STICK_CAMERA, u"stickCamera"},
    {MIT_STICK_HOLD_THEN_DRAG, u"stickHoldThenDrag"},
    {MIT_STICK_CLICK_TO_MOVE, u"stickClickToMove"},
    {MIT_STICK_CURSOR_MODE, u"stickCursorMode"},
    {MIT_MOUSE_WHEEL_SWIPE, u"mouseWheelSwipe"},
    {MIT_KEYBOARD_STICK_MOVE, u"keyboardStickMove"},
    {MIT_KEYBOARD_STICK_HOLD_THEN_DRAG, u"keyboardStickHoldThenDrag"},
    {MIT_KEYBOARD_STICK_CLICK_TO_MOVE, u"keyboardStickClickToMove"},
    {MIT_MOUSE_DIRECTED_SWIPE, u"mouseDirectedCast"},
    {MIT_STICK_DIRECTION_CAST, u"stickDirectionCast"},
    {MIT_STICK_POSITION_CAST, u"stickPositionCast"},
    {MIT_RUN_ZIZO_PROFILE, u"runZizoProfile"},
}};

struct MouseButtonRow
{
    int button;
    QStringView key;
    const char *displayName; // translated in the "KeyMappingDialog" context
};

constexpr std::array<MouseButtonRow, 8> kMouseButtons{{
    {MouseButtonLeft, u"left", QT_TRANSLATE_NOOP("KeyMappingDialog", "Left Button")},
    {MouseButtonRight, u"right", QT_TRANSLATE_NOOP("KeyMappingDialog", "Right Button")},
    {MouseButtonMiddle, u"middle", QT_TRANSLATE_NOOP("KeyMappingDialog", "Middle Button")},
    {MouseButtonBack, u"back", QT_TRANSLATE_NOOP("KeyMappingDialog", "Back Button")},
    {MouseButtonForward, u"forward", QT_TRANSLATE_NOOP("KeyMappingDialog", "Forward Button")},
    {MouseWheelUp, u"wheelUp", QT_TRANSLATE_NOOP("KeyMappingDialog", "Wheel Up")},
    {MouseWheelDown, u"wheelDown", QT_TRANSLATE_NOOP("KeyMappingDialog", "Wheel Down")},
    {MouseMove, u"move", QT_TRANSLATE_NOOP("KeyMappingDialog", "Mouse Move")},
}};

struct GamepadSourceRow
{
    int inputType;
    int index;
    QStringView key;
    QStringView displayName; // shown as it stands, except the gyroscope's
};

constexpr std::array<GamepadSourceRow, 20> kGamepadSources{{
    {GamepadInputButton, 0, u"south", u"South / A / B"},
    {GamepadInputButton, 1, u"east", u"East / B / A"},
    {GamepadInputButton, 2, u"west", u"West / X / Y"},
    {GamepadInputButton, 3, u"north", u"North / Y / X"},
    {GamepadInputButton, 4, u"back", u"Back"},
    {GamepadInputButton, 5, u"guide", u"Home"},
    {GamepadInputButton, 6, u"start", u"Menu"},
    {GamepadInputButton, 7, u"leftStickPress", u"L3"},
    {GamepadInputButton, 8, u"rightStickPress", u"R3"},
    {GamepadInputButton, 9, u"leftShoulder", u"LB / L1"},
    {GamepadInputButton, 10, u"rightShoulder", u"RB / R1"},
    {GamepadInputButton, 11, u"dpadUp", u"\u2191"},
    {GamepadInputButton, 12, u"dpadDown", u"\u2193"},
    {GamepadInputButton, 13, u"dpadLeft", u"\u2190"},
    {GamepadInputButton, 14, u"dpadRight", u"\u2192"},
    {GamepadInputAxis, kGamepadAxisLeftTrigger, u"leftTrigger", u"LT / L2"},
    {GamepadInputAxis, kGamepadAxisRightTrigger, u"rightTrigger", u"RT / R2"},
    {GamepadInputStick, GamepadStickLeft, u"leftStick", u"LS"},
    {GamepadInputStick, GamepadStickRight, u"rightStick", u"RS"},
    {GamepadInputMotion, kGamepadMotionGyro, u"gyro", {}},
}};

const GamepadSourceRow *findGamepadSource(int inputType, int index)
{
    const auto it = std::find_if(kGamepadSources.begin(), kGamepadSources.end(),
                                 [&](const GamepadSourceRow &row) {
                                     return row.inputType == inputType && row.index == index;
                                 });
    return it == kGamepadSources.end() ? nullptr : &*it;
}

std::optional<int> keyFromName(QStringView name)
{
    for (const KeyNameRow &row : keyNameTable()) {
        if (name.compare(row.name, Qt::CaseInsensitive) == 0)
            return row.key;
    }
    return std::nullopt;
}

} // namespace

QString keyDisplayText(int key, int modifiers, const QString &text)
{
    QString prefix;
    if (modifiers & kControlFlag)
        prefix += u"Cmd+"_s;
    if (modifiers & kMetaFlag)
        prefix += u"Ctrl+"_s;
    if (modifiers & kAltFlag)
        prefix += u"Alt+"_s;
    if (modifiers & kShiftFlag)
        prefix += u"Shift+"_s;

    QString name;
    const auto modifierKey = std::find_if(kModifierKeys.begin(), kModifierKeys.end(),
                                          [key](const ModifierKeyRow &row) { return row.key == key; });
    if (modifierKey != kModifierKeys.end()) {
        name = modifierKey->name.toString();
    } else {
        const QList<KeyNameRow> &table = keyNameTable();
        const auto row = std::find_if(table.begin(), table.end(),
                                      [key](const KeyNameRow &r) { return r.key == key; });
        if (row != table.end())
            name = row->name.toString();
        else if (text.size() == 1)
            name = text.toUpper();
        else
            name = kKeyNumberPrefix.toString() + QString::number(key);
    }
    if (modifiers & kKeypadFlag)
        name.prepend(kNumpadPrefix);
    return prefix + name;
}

bool parseKeyDisplayText(const QString &text, int &key, int &modifiers, QString *error)
{
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };

    QString rest = text.trimmed();
    if (rest.isEmpty())
        return fail(u"Key is empty."_s);

    int flags = 0;
    while (rest.size() >= 2) {
        const qsizetype plus = rest.indexOf(u'+');
        if (plus <= 0 || plus == rest.size() - 1)
            break;
        const QString word = rest.left(plus).trimmed().toLower();
        const auto modifierWord = std::find_if(kModifierWords.begin(), kModifierWords.end(),
                                               [&word](const ModifierWordRow &row) {
                                                   return row.word == word;
                                               });
        if (modifierWord == kModifierWords.end())
            break;
        flags |= modifierWord->flag;
        rest = rest.mid(plus + 1).trimmed();
    }

    if (rest.startsWith(kNumpadPrefix, Qt::CaseInsensitive)) {
        rest = rest.mid(kNumpadPrefix.size()).trimmed();
        flags |= kKeypadFlag;
    }

    std::optional<int> found;
    const auto modifierKey = std::find_if(kModifierKeys.begin(), kModifierKeys.end(),
                                          [&rest](const ModifierKeyRow &row) {
                                              return rest.compare(row.name, Qt::CaseInsensitive) == 0;
                                          });
    if (modifierKey != kModifierKeys.end())
        found = modifierKey->key;
    else
        found = keyFromName(rest);

    if (!found && rest.startsWith(kKeyNumberPrefix, Qt::CaseInsensitive)) {
        bool ok = false;
        const int number = rest.mid(kKeyNumberPrefix.size()).toInt(&ok, 10);
        if (ok && number > 0)
            found = number;
    }

    if (!found) {
        return fail(u"Unknown key \"%1\". Use names such as A, 2, Space, Enter, F1, Up, Ctrl+Q, "
                    "Numpad 5."_s.arg(text));
    }
    if (*found == Qt::Key_CapsLock)
        return fail(u"Caps Lock is not supported on macOS."_s);

    // A modifier key never carries its own flag.
    for (const ModifierKeyRow &row : kModifierKeys) {
        if (row.key == *found)
            flags &= ~row.flag;
    }
    key = *found;
    modifiers = flags;
    return true;
}

QString mappingTypeKey(int type)
{
    for (const TypeKeyRow &row : kTypeKeys) {
        if (row.type == type)
            return row.key.toString();
    }
    return {};
}

std::optional<int> mappingTypeFromKey(const QString &key)
{
    for (const TypeKeyRow &row : kTypeKeys) {
        if (row.key == key)
            return row.type;
    }
    return std::nullopt;
}

QStringList allowedMappingTypeKeys(int inputCategory)
{
    QStringList keys;
    for (int type : allowedMappingTypesForInputCategory(inputCategory))
        keys.append(mappingTypeKey(type));
    return keys;
}

QString mouseButtonKey(int button)
{
    for (const MouseButtonRow &row : kMouseButtons) {
        if (row.button == button)
            return row.key.toString();
    }
    return {};
}

std::optional<int> mouseButtonFromKey(const QString &key)
{
    for (const MouseButtonRow &row : kMouseButtons) {
        if (row.key == key)
            return row.button;
    }
    return std::nullopt;
}

QString mouseButtonDisplayName(int button)
{
    for (const MouseButtonRow &row : kMouseButtons) {
        if (row.button == button)
            return QCoreApplication::translate("KeyMappingDialog", row.displayName);
    }
    return {};
}

QString gamepadSourceKey(int inputType, int index)
{
    const GamepadSourceRow *row = findGamepadSource(inputType, index);
    return row ? row->key.toString() : QString();
}

std::optional<GamepadSource> gamepadSourceFromKey(const QString &key)
{
    for (const GamepadSourceRow &row : kGamepadSources) {
        if (row.key == key)
            return GamepadSource{row.inputType, row.index};
    }
    return std::nullopt;
}

QString gamepadSourceDisplayName(int inputType, int index)
{
    const GamepadSourceRow *row = findGamepadSource(inputType, index);
    if (!row)
        return {};
    if (row->inputType == GamepadInputMotion)
        return QCoreApplication::translate("GamepadMappingData", "Gyro");
    return row->displayName.toString();
}

QString defaultLayerName(int index)
{
    return u"layer-%1"_s.arg(qint64(std::max(index, 0)) + 1);
}

} // namespace KeyMappingNames
