// Desktop keys as Android key events, text typed on the phone, and the copy,
// cut and paste actions.
#include "device/control/Controller.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/input/QtInputTranslation.h"

#include <algorithm>

namespace {

constexpr int kKeyPress = 6;
constexpr int kKeyRelease = 7;

constexpr AndroidKeyeventAction kActionDown = 0;
constexpr AndroidKeyeventAction kActionUp = 1;
constexpr AndroidKeycode kKeycodeV = 50;
constexpr AndroidKeycode kKeycodeCtrlLeft = 113;
constexpr AndroidKeycode kKeycodeCut = 277;
constexpr AndroidKeycode kKeycodeCopy = 278;
// Control on, left control on.
constexpr AndroidMetastate kMetaCtrlLeftOn = 0x3000;
constexpr AndroidMetastate kMetaShiftOn = 0x1;

const QString kTextInputEmpty = QStringLiteral("device.text_input_empty");
const QString kControlChannelDisconnected = QStringLiteral("device.control_channel_disconnected");
const QString kUnicodeUnsupported = QStringLiteral("device.text_input_unicode_unsupported");
const QString kClipboardUnavailable = QStringLiteral("device.clipboard_unavailable");

// Typed text is private: the lines carry its length, never the characters.
void logKeyEvent(const char *message, int eventType, int key, int modifiers, const QString &text,
                 bool isAutoRepeat)
{
    KV_DEBUG(logDevice) << message << "eventType=" << eventType << "key=" << key << "modifiers=" << modifiers
                        << "text=" << text.size() << "isAutoRepeat=" << isAutoRepeat;
}

bool isPrintableAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

} // namespace

void Controller::handleKeyEvent(int eventType, int key, int modifiers, const QString &text)
{
    handleKeyEvent(eventType, key, modifiers, text, false);
}

void Controller::handleKeyEvent(int eventType, int key, int modifiers, const QString &text, bool isAutoRepeat)
{
    if (eventType == kKeyPress && !isAutoRepeat)
        Q_EMIT manualControlStarted();

    if (handleKeyMapping(eventType, key, modifiers, text, isAutoRepeat)) {
        releaseRawAndroidKey(key);
        return;
    }

    // The clipboard shortcuts (Ctrl on Linux and Windows, Command on macOS).
    if (eventType == kKeyPress && (modifiers & Qt::ControlModifier)) {
        switch (key) {
        case Qt::Key_C:
            actionCopy();
            return;
        case Qt::Key_V: {
            QString errorCode;
            if (!injectPasteShortcut(errorCode))
                Q_EMIT textInputRejected(errorCode);
            return;
        }
        case Qt::Key_X:
            actionCut();
            return;
        default:
            break;
        }
    }

    if (eventType != kKeyPress && eventType != kKeyRelease)
        return;

    if (eventType == kKeyRelease) {
        if (m_directTextKeys.remove(key)) {
            logKeyEvent("keyboard skip key up after direct text inject", eventType, key, modifiers, text,
                        isAutoRepeat);
            return;
        }
    } else if (shouldInjectKeyAsText(key, modifiers, text)) {
        logKeyEvent("keyboard direct text inject", eventType, key, modifiers, text, isAutoRepeat);
        actionInputText(text);
        m_directTextKeys.insert(key);
        return;
    }

    AndroidKeycode keycode = 0;
    AndroidMetastate metastate = 0;
    if (eventType == kKeyRelease && m_rawKeyKeycodes.contains(key)) {
        keycode = m_rawKeyKeycodes.take(key);
        metastate = m_rawKeyMetastates.take(key);
    } else {
        int tableKeycode = 0;
        bool shiftNeeded = false;
        if (androidKeyForCharacter(text, &tableKeycode, &shiftNeeded)
            || androidKeyForShiftedSymbolKey(key, &tableKeycode, &shiftNeeded)) {
            keycode = tableKeycode;
            metastate = androidMetaStateForQtModifiers(modifiers & ~int(Qt::ShiftModifier))
                        | (shiftNeeded ? kMetaShiftOn : 0);
        } else {
            keycode = androidKeycodeForQtKey(key, modifiers);
            metastate = androidMetaStateForQtModifiers(modifiers);
        }
    }

    if (keycode == 0) {
        logKeyEvent("keyboard unmapped", eventType, key, modifiers, text, isAutoRepeat);
        return;
    }

    KV_DEBUG(logDevice) << "keyboard inject"
                        << "eventType=" << eventType << "key=" << key << "modifiers=" << modifiers
                        << "text=" << text.size() << "isAutoRepeat=" << isAutoRepeat
                        << "androidKeycode=" << keycode << "metastate=" << metastate;
    if (eventType == kKeyPress) {
        m_rawKeyKeycodes.insert(key, keycode);
        m_rawKeyMetastates.insert(key, metastate);
    }
    sendKeycode(eventType == kKeyPress ? kActionDown : kActionUp, keycode, metastate);
}

void Controller::releaseRawAndroidKey(int key)
{
    if (!m_rawKeyKeycodes.contains(key))
        return;
    const AndroidKeycode keycode = m_rawKeyKeycodes.take(key);
    const AndroidMetastate metastate = m_rawKeyMetastates.take(key);
    if (keycode == 0)
        return;
    KV_DEBUG(logDevice) << "keyboard mapped key clears raw android key"
                        << "key=" << key << "androidKeycode=" << keycode << "metastate=" << metastate;
    sendKeycode(kActionUp, keycode, metastate);
}

void Controller::injectAndroidKeycode(AndroidKeyeventAction action, AndroidKeycode keycode)
{
    injectAndroidKeycode(action, keycode, 0);
}

void Controller::injectAndroidKeycode(AndroidKeyeventAction action, AndroidKeycode keycode,
                                      AndroidMetastate metastate)
{
    if (keycode == 0) {
        KV_DEBUG(logDevice) << "injectAndroidKeycode skipped unknown keycode";
        return;
    }
    KV_DEBUG(logDevice) << "injectAndroidKeycode"
                        << "action=" << action << "androidKeycode=" << keycode << "metastate=" << metastate;
    sendKeycode(action, keycode, metastate);
}

void Controller::actionCopy()
{
    pressKey(kKeycodeCopy);
}

void Controller::actionCut()
{
    pressKey(kKeycodeCut);
}

void Controller::actionPaste()
{
    QString errorCode;
    if (!injectPasteShortcut(errorCode))
        Q_EMIT textInputRejected(errorCode);
}

bool Controller::injectPasteShortcut(QString &errorCode)
{
    const bool sent = sendKeycode(kActionDown, kKeycodeCtrlLeft, kMetaCtrlLeftOn)
                      && sendKeycode(kActionDown, kKeycodeV, kMetaCtrlLeftOn)
                      && sendKeycode(kActionUp, kKeycodeV, kMetaCtrlLeftOn)
                      && sendKeycode(kActionUp, kKeycodeCtrlLeft, 0);
    if (!sent)
        errorCode = kControlChannelDisconnected;
    return sent;
}

void Controller::actionInputText(const QString &text)
{
    quint64 sequence = 0;
    QString errorCode;
    if (!inputText(text, true, sequence, errorCode))
        Q_EMIT textInputRejected(errorCode);
}

bool Controller::inputText(const QString &text, bool paste, quint64 &sequence, QString &errorCode)
{
    sequence = 0;
    if (text.isEmpty()) {
        errorCode = kTextInputEmpty;
        return false;
    }
    if (m_clipboardAllowed)
        return setDeviceClipboard(text, paste, sequence, errorCode);
    // Without the clipboard the phone's server types only what a US keyboard can.
    if (!isPrintableAscii(text)) {
        errorCode = kUnicodeUnsupported;
        return false;
    }
    ControlMsg msg(ControlMsgType::InjectText);
    msg.setInjectText(text);
    if (!sendControlMessage(msg, false, true)) {
        errorCode = kControlChannelDisconnected;
        return false;
    }
    return true;
}

bool Controller::setDeviceClipboard(const QString &text, bool paste, quint64 &sequence, QString &errorCode)
{
    sequence = 0;
    if (!m_clipboardAllowed) {
        errorCode = kClipboardUnavailable;
        return false;
    }
    // A refused message still uses up its number.
    const quint64 number = std::max<quint64>(m_nextClipboardSequence, 1);
    m_nextClipboardSequence = number + 1;
    ControlMsg msg(ControlMsgType::SetClipboard);
    msg.setClipboard(text, paste, number);
    if (!sendControlMessage(msg, false, true)) {
        errorCode = kControlChannelDisconnected;
        return false;
    }
    sequence = number;
    return true;
}
