#pragma once

#include "keymapping/TouchOrigin.h"

#include <QtCore/QByteArray>
#include <QtCore/QMetaType>
#include <QtCore/QRect>
#include <QtCore/QString>

#include <memory>

// scrcpy server 3.3.4 control message types, in the server's order. The wire
// carries the low 8 bits.
enum class ControlMsgType : qint32 {
    NoType = -1,
    InjectKeycode = 0,
    InjectText = 1,
    InjectTouchEvent = 2,
    InjectScrollEvent = 3,
    BackOrScreenOn = 4,
    ExpandNotificationPanel = 5,
    ExpandSettingsPanel = 6,
    CollapsePanels = 7,
    GetClipboard = 8,
    SetClipboard = 9,
    SetDisplayPower = 10,
    RotateDevice = 11,
    UhidCreate = 12,
    UhidInput = 13,
    UhidDestroy = 14,
    OpenHardKeyboardSettings = 15,
    StartApp = 16,
    ResetVideo = 17,
};

using AndroidKeyeventAction = qint32;
using AndroidKeycode = qint32;
using AndroidMetastate = qint32;

// Android motion actions of a touch.
namespace AndroidMotionAction {
constexpr qint32 Down = 0;
constexpr qint32 Up = 1;
constexpr qint32 Move = 2;
constexpr qint32 Cancel = 3;
} // namespace AndroidMotionAction

// One scrcpy control message with the desktop-side facts that travel beside
// it. One payload group is meaningful at a time, chosen by type(). The text of
// InjectText and SetClipboard is an owned NUL-terminated UTF-8 buffer.
class ControlMsg
{
public:
    // Texts are cut to these many UTF-16 code units before conversion.
    static constexpr int kInjectTextMaxUnits = 300;
    static constexpr int kClipboardTextMaxUnits = 262130;

    ControlMsg();
    explicit ControlMsg(ControlMsgType type);
    ControlMsg(const ControlMsg &other);
    ControlMsg(ControlMsg &&other) noexcept;
    ControlMsg &operator=(const ControlMsg &other);
    ControlMsg &operator=(ControlMsg &&other) noexcept;
    ~ControlMsg();

    ControlMsgType type() const { return m_type; }
    // The owned text buffer, or null.
    const char *text() const { return m_text.get(); }

    void setInjectKeycode(AndroidKeyeventAction keyAction, AndroidKeycode code, quint32 repeatCount,
                          AndroidMetastate meta);
    void setInjectText(const QString &value);
    void setTouchEvent(quint64 pointer, qint32 motionAction, qint32 changedButton, qint32 buttonState,
                       const QRect &where, float touchPressure);
    void setScrollEvent(const QRect &where, float horizontal, float vertical, qint32 buttonState);
    void setClipboardRequest(quint8 key);
    void setClipboard(const QString &value, bool pasteIt, quint64 sequenceNumber);
    void setUhidCreate(quint16 deviceId, quint16 vendor, quint16 product, const QString &deviceName,
                       const QByteArray &descriptor);
    void setUhidInput(quint16 deviceId, const QByteArray &report);
    void setUhidDestroy(quint16 deviceId);

    // The wire bytes of this message. Pure; callable on any thread.
    QByteArray serialize() const;

    // Key: action, keycode, repeat, metastate. Touch: pointerId, action,
    // actionButton, buttons, position, pressure. Scroll: position, hscroll,
    // vscroll, buttons. position's top-left is the point in frame pixels and
    // its size is the frame size.
    AndroidKeyeventAction action = 0;
    AndroidKeycode keycode = 0;
    quint32 repeat = 0;
    AndroidMetastate metastate = 0;
    quint64 pointerId = 0;
    qint32 actionButton = 0;
    qint32 buttons = 0;
    QRect position;
    float pressure = 0.0f;
    float hscroll = 0.0f;
    float vscroll = 0.0f;
    quint8 copyKey = 0;
    quint64 sequence = 0;
    bool paste = false;
    quint8 on = 0;

    // Meaningful for touches only; never serialized.
    TouchOrigin touchOrigin;

    quint16 id = 0;
    quint16 vendorId = 0;
    quint16 productId = 0;
    QByteArray name;
    QByteArray reportDescriptor;
    QByteArray data;

private:
    void changeType(ControlMsgType type);
    void storeText(const QString &value, int maxUnits);

    ControlMsgType m_type = ControlMsgType::NoType;
    std::unique_ptr<char[]> m_text;
};

Q_DECLARE_METATYPE(ControlMsg)
