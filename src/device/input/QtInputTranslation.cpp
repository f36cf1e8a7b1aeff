#include "device/input/QtInputTranslation.h"

#include <QtCore/QChar>
#include <QtCore/QtGlobal>

namespace {

// Android key codes (android.view.KeyEvent).
constexpr int kKeycodeTab = 61;
constexpr int kKeycodeSpace = 62;

// Android meta state bits.
constexpr int kMetaShiftOn = 0x1;
constexpr int kMetaAltOn = 0x2;
constexpr int kMetaCtrlOn = 0x1000;
constexpr int kMetaMetaOn = 0x10000;

constexpr int kButtonMask = 0x1f;

struct NamedKey
{
    int qtKey;
    int keycode;
};

constexpr NamedKey kNamedKeys[] = {
    {Qt::Key_Escape, 111},  {Qt::Key_Tab, kKeycodeTab}, {Qt::Key_Backspace, 67}, {Qt::Key_Return, 66},
    {Qt::Key_Enter, 160},   {Qt::Key_Delete, 112},      {Qt::Key_Home, 122},      {Qt::Key_End, 123},
    {Qt::Key_Left, 21},     {Qt::Key_Up, 19},           {Qt::Key_Right, 22},      {Qt::Key_Down, 20},
    {Qt::Key_PageUp, 92},   {Qt::Key_PageDown, 93},
};

struct UsKey
{
    int keycode = 0;
    bool shift = false;
};

// The key of a US keyboard that types a printable ASCII character; every
// character from 0x20 to 0x7E has one.
UsKey usKeyForAscii(char16_t c)
{
    if (c == u' ')
        return {kKeycodeSpace, false};
    if (c >= u'0' && c <= u'9')
        return {7 + (c - u'0'), false};
    if (c >= u'a' && c <= u'z')
        return {29 + (c - u'a'), false};
    if (c >= u'A' && c <= u'Z')
        return {29 + (c - u'A'), true};
    // The shifted digit row: ) ! @ # $ % ^ & * ( sit on 0 to 9.
    constexpr char16_t kShiftedDigits[] = u")!@#$%^&*(";
    for (int i = 0; i < 10; ++i) {
        if (c == kShiftedDigits[i])
            return {7 + i, true};
    }
    struct Pair
    {
        char16_t plain;
        char16_t shifted;
        int keycode;
    };
    constexpr Pair kPunctuation[] = {
        {u'\'', u'"', 75}, {u',', u'<', 55}, {u'-', u'_', 69}, {u'.', u'>', 56}, {u'/', u'?', 76}, {u';', u':', 74},
        {u'=', u'+', 70},  {u'[', u'{', 71}, {u'\\', u'|', 73}, {u']', u'}', 72}, {u'`', u'~', 68},
    };
    for (const Pair &pair : kPunctuation) {
        if (c == pair.plain)
            return {pair.keycode, false};
        if (c == pair.shifted)
            return {pair.keycode, true};
    }
    return {};
}

bool isPrintableAscii(int code)
{
    return code >= 0x20 && code <= 0x7e;
}

} // namespace

int androidKeycodeForQtKey(int qtKey, int qtModifiers)
{
    for (const NamedKey &named : kNamedKeys) {
        if (named.qtKey == qtKey)
            return named.keycode;
    }
    if (!isPrintableAscii(qtKey))
        return 0;
    if (qtModifiers & (int(Qt::AltModifier) | int(Qt::MetaModifier)))
        return 0;
    if (qtKey >= 0x61 && qtKey <= 0x7a)
        return 0;
    return usKeyForAscii(char16_t(qtKey)).keycode;
}

bool androidKeyForCharacter(const QString &text, int *keyCode, bool *shiftNeeded)
{
    if (!keyCode || !shiftNeeded || text.size() != 1 || !text.at(0).isPrint())
        return false;
    *keyCode = 0;
    *shiftNeeded = false;
    const char16_t c = text.at(0).unicode();
    if (!isPrintableAscii(c))
        return false;
    const UsKey key = usKeyForAscii(c);
    *keyCode = key.keycode;
    *shiftNeeded = key.shift;
    return key.keycode != 0;
}

bool androidKeyForShiftedSymbolKey(int qtKey, int *keyCode, bool *shiftNeeded)
{
    if (!keyCode || !shiftNeeded)
        return false;
    *keyCode = 0;
    *shiftNeeded = false;
    // Letters are shifted too, but they are keys, not symbols.
    const bool letter = (qtKey >= u'A' && qtKey <= u'Z') || (qtKey >= u'a' && qtKey <= u'z');
    if (!isPrintableAscii(qtKey) || letter)
        return false;
    const UsKey key = usKeyForAscii(char16_t(qtKey));
    if (!key.shift)
        return false;
    *keyCode = key.keycode;
    *shiftNeeded = true;
    return true;
}

bool shouldInjectKeyAsText(int qtKey, int qtModifiers, const QString &text)
{
    if (text.size() != 1 || text.at(0).unicode() < 128 || !text.at(0).isPrint())
        return false;
    int keyCode = 0;
    bool shift = false;
    return !androidKeyForShiftedSymbolKey(qtKey, &keyCode, &shift) && androidKeycodeForQtKey(qtKey, qtModifiers) == 0;
}

int androidMetaStateForQtModifiers(int qtModifiers)
{
    int meta = 0;
    if (qtModifiers & Qt::ShiftModifier)
        meta |= kMetaShiftOn;
    if (qtModifiers & Qt::AltModifier)
        meta |= kMetaAltOn;
    if (qtModifiers & Qt::ControlModifier)
        meta |= kMetaCtrlOn;
    if (qtModifiers & Qt::MetaModifier)
        meta |= kMetaMetaOn;
    return meta;
}

int androidButtonsForQtButtons(int qtButtons)
{
    return qtButtons & kButtonMask;
}

int androidButtonForQtButton(int qtButton)
{
    switch (qtButton) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
        return qtButton;
    default:
        return 0;
    }
}
