#include "device/control/ControlMsg.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Length fields of the UHID messages: the name has one byte, the report
// descriptor and the input data two.
constexpr qsizetype kUhidNameMaxBytes = 0xff;
constexpr qsizetype kUhidBlockMaxBytes = 0xffff;

class WireWriter
{
public:
    explicit WireWriter(qsizetype reserve) { m_bytes.reserve(reserve); }

    void u8(quint8 v) { m_bytes.append(char(v)); }
    void u16(quint16 v) { append(qToBigEndian(v)); }
    void u32(quint32 v) { append(qToBigEndian(v)); }
    void u64(quint64 v) { append(qToBigEndian(v)); }
    void i32(qint32 v) { u32(quint32(v)); }
    void bytes(const char *p, qsizetype n) { m_bytes.append(p, n); }
    QByteArray take() { return std::move(m_bytes); }

private:
    template<typename T>
    void append(T bigEndian)
    {
        m_bytes.append(reinterpret_cast<const char *>(&bigEndian), sizeof bigEndian);
    }
    QByteArray m_bytes;
};

// 0..1 to unsigned 16-bit fixed point: 1.0 is 0xffff, 0.5 is 0x8000.
quint16 pressureToFixed(float pressure)
{
    const double scaled = double(pressure) * 65536.0;
    if (!(scaled > 0.0))
        return 0;
    if (scaled >= 65535.0)
        return 0xffff;
    return quint16(scaled);
}

// Wheel notches to signed 16-bit fixed point over -16..16 notches.
qint16 scrollToFixed(float notches)
{
    double v = double(notches) / 16.0;
    if (std::isnan(v))
        v = 0.0;
    v = std::clamp(v, -1.0, 1.0);
    const qint32 fixed = qint32(std::trunc(v * 32768.0));
    return qint16(std::min(fixed, 0x7fff));
}

QByteArray limited(const QByteArray &bytes, qsizetype max, const char *what)
{
    if (bytes.size() <= max)
        return bytes;
    qWarning() << "Control message field too long, cut:" << what << "bytes:" << bytes.size()
               << "limit:" << max;
    return bytes.left(max);
}

void writePosition(WireWriter &w, const QRect &position)
{
    w.i32(position.left());
    w.i32(position.top());
    w.u16(quint16(position.right() - position.left() + 1));
    w.u16(quint16(position.bottom() - position.top() + 1));
}

} // namespace

ControlMsg::ControlMsg() = default;

ControlMsg::ControlMsg(ControlMsgType type)
    : m_type(type)
{
}

ControlMsg::ControlMsg(const ControlMsg &other)
    : action(other.action)
    , keycode(other.keycode)
    , repeat(other.repeat)
    , metastate(other.metastate)
    , pointerId(other.pointerId)
    , actionButton(other.actionButton)
    , buttons(other.buttons)
    , position(other.position)
    , pressure(other.pressure)
    , hscroll(other.hscroll)
    , vscroll(other.vscroll)
    , copyKey(other.copyKey)
    , sequence(other.sequence)
    , paste(other.paste)
    , on(other.on)
    , touchOrigin(other.touchOrigin)
    , id(other.id)
    , vendorId(other.vendorId)
    , productId(other.productId)
    , name(other.name)
    , reportDescriptor(other.reportDescriptor)
    , data(other.data)
    , m_type(other.m_type)
{
    if (other.m_text) {
        const size_t n = std::strlen(other.m_text.get());
        m_text = std::make_unique<char[]>(n + 1);
        std::memcpy(m_text.get(), other.m_text.get(), n + 1);
    }
}

ControlMsg::ControlMsg(ControlMsg &&other) noexcept = default;

ControlMsg &ControlMsg::operator=(const ControlMsg &other)
{
    if (this != &other) {
        ControlMsg copy(other);
        *this = std::move(copy);
    }
    return *this;
}

ControlMsg &ControlMsg::operator=(ControlMsg &&other) noexcept = default;

ControlMsg::~ControlMsg() = default;

void ControlMsg::changeType(ControlMsgType type)
{
    // Only the two text types own a buffer; leaving them frees it.
    m_text.reset();
    m_type = type;
}

void ControlMsg::storeText(const QString &value, int maxUnits)
{
    qsizetype units = std::min<qsizetype>(value.size(), maxUnits);
    // A cut between the two halves of a surrogate pair would leave half a
    // character; the phone would get a replacement character instead.
    if (units > 0 && units < value.size() && value.at(units - 1).isHighSurrogate()
        && value.at(units).isLowSurrogate())
        --units;
    const QByteArray utf8 = QStringView(value).left(units).toUtf8();
    m_text = std::make_unique<char[]>(size_t(utf8.size()) + 1);
    std::memcpy(m_text.get(), utf8.constData(), size_t(utf8.size()) + 1);
}

void ControlMsg::setInjectKeycode(AndroidKeyeventAction keyAction, AndroidKeycode code,
                                  quint32 repeatCount, AndroidMetastate meta)
{
    action = keyAction;
    keycode = code;
    repeat = repeatCount;
    metastate = meta;
}

void ControlMsg::setInjectText(const QString &value)
{
    changeType(ControlMsgType::InjectText);
    storeText(value, kInjectTextMaxUnits);
}

void ControlMsg::setTouchEvent(quint64 pointer, qint32 motionAction, qint32 changedButton,
                               qint32 buttonState, const QRect &where, float touchPressure)
{
    changeType(ControlMsgType::InjectTouchEvent);
    pointerId = pointer;
    action = motionAction;
    actionButton = changedButton;
    buttons = buttonState;
    position = where;
    pressure = touchPressure;
}

void ControlMsg::setScrollEvent(const QRect &where, float horizontal, float vertical, qint32 buttonState)
{
    changeType(ControlMsgType::InjectScrollEvent);
    position = where;
    hscroll = horizontal;
    vscroll = vertical;
    buttons = buttonState;
}

void ControlMsg::setClipboardRequest(quint8 key)
{
    changeType(ControlMsgType::GetClipboard);
    copyKey = key;
}

void ControlMsg::setClipboard(const QString &value, bool pasteIt, quint64 sequenceNumber)
{
    changeType(ControlMsgType::SetClipboard);
    if (!value.isEmpty())
        storeText(value, kClipboardTextMaxUnits);
    paste = pasteIt;
    sequence = sequenceNumber;
}

void ControlMsg::setUhidCreate(quint16 deviceId, quint16 vendor, quint16 product,
                               const QString &deviceName, const QByteArray &descriptor)
{
    changeType(ControlMsgType::UhidCreate);
    id = deviceId;
    vendorId = vendor;
    productId = product;
    name = deviceName.toUtf8();
    reportDescriptor = descriptor;
    data.clear();
}

void ControlMsg::setUhidInput(quint16 deviceId, const QByteArray &report)
{
    changeType(ControlMsgType::UhidInput);
    id = deviceId;
    data = report;
    name.clear();
    reportDescriptor.clear();
}

void ControlMsg::setUhidDestroy(quint16 deviceId)
{
    changeType(ControlMsgType::UhidDestroy);
    id = deviceId;
    name.clear();
    reportDescriptor.clear();
    data.clear();
}

QByteArray ControlMsg::serialize() const
{
    const qsizetype textLength = m_text ? qsizetype(std::strlen(m_text.get())) : 0;
    WireWriter w(32 + textLength + name.size() + reportDescriptor.size() + data.size());
    w.u8(quint8(qint32(m_type) & 0xff));

    switch (m_type) {
    case ControlMsgType::InjectKeycode:
        w.u8(quint8(action));
        w.i32(keycode);
        w.u32(repeat);
        w.i32(metastate);
        break;
    case ControlMsgType::InjectText:
        w.u32(quint32(textLength));
        w.bytes(m_text.get(), textLength);
        break;
    case ControlMsgType::InjectTouchEvent:
        w.u8(quint8(action));
        w.u64(pointerId);
        writePosition(w, position);
        w.u16(pressureToFixed(pressure));
        w.i32(actionButton);
        w.i32(buttons);
        break;
    case ControlMsgType::InjectScrollEvent:
        writePosition(w, position);
        w.u16(quint16(scrollToFixed(hscroll)));
        w.u16(quint16(scrollToFixed(vscroll)));
        w.i32(buttons);
        break;
    case ControlMsgType::BackOrScreenOn:
        w.u8(quint8(action));
        break;
    case ControlMsgType::GetClipboard:
        w.u8(copyKey);
        break;
    case ControlMsgType::SetDisplayPower:
        w.u8(on);
        break;
    case ControlMsgType::SetClipboard:
        w.u64(sequence);
        w.u8(paste ? 1 : 0);
        w.u32(quint32(textLength));
        w.bytes(m_text.get(), textLength);
        break;
    case ControlMsgType::UhidCreate: {
        const QByteArray n = limited(name, kUhidNameMaxBytes, "uhid name");
        const QByteArray d = limited(reportDescriptor, kUhidBlockMaxBytes, "uhid report descriptor");
        w.u16(id);
        w.u16(vendorId);
        w.u16(productId);
        w.u8(quint8(n.size()));
        w.bytes(n.constData(), n.size());
        w.u16(quint16(d.size()));
        w.bytes(d.constData(), d.size());
        break;
    }
    case ControlMsgType::UhidInput: {
        const QByteArray d = limited(data, kUhidBlockMaxBytes, "uhid input data");
        w.u16(id);
        w.u16(quint16(d.size()));
        w.bytes(d.constData(), d.size());
        break;
    }
    case ControlMsgType::UhidDestroy:
        w.u16(id);
        break;
    case ControlMsgType::ExpandNotificationPanel:
    case ControlMsgType::ExpandSettingsPanel:
    case ControlMsgType::CollapsePanels:
    case ControlMsgType::RotateDevice:
    case ControlMsgType::OpenHardKeyboardSettings:
    case ControlMsgType::StartApp:
    case ControlMsgType::ResetVideo:
        break;
    default:
        qWarning() << "Unknown control message type:" << qint32(m_type);
        break;
    }
    return w.take();
}
