#pragma once

// Byte layouts the phone-side scrcpy server 3.3.4 speaks, shared by the
// stand-in server and by the tests that read what it sends. All integers are
// big-endian.

#include <cstddef>
#include <cstdint>
#include <string>

namespace FakeScrcpyWire {

inline constexpr char kServerVersion[] = "3.3.4";
inline constexpr char kServerMainClass[] = "com.genymobile.scrcpy.Server";

// Video connection: device name (64 bytes, NUL padded), codec id, width, height.
inline constexpr std::size_t kDeviceNameSize = 64;
inline constexpr std::size_t kVideoHeaderSize = 76;
// Audio connection: the codec id alone.
inline constexpr std::size_t kAudioHeaderSize = 4;
// Packet header: flags with time stamp (8), payload length (4).
inline constexpr std::size_t kPacketHeaderSize = 12;
inline constexpr std::uint64_t kPacketFlagConfig = std::uint64_t(1) << 63;
inline constexpr std::uint64_t kPacketFlagKeyFrame = std::uint64_t(1) << 62;
inline constexpr std::uint64_t kPacketPtsMask = kPacketFlagKeyFrame - 1;

inline constexpr std::uint32_t kCodecH264 = 0x68323634;  // "h264"
inline constexpr std::uint32_t kCodecOpus = 0x6f707573;  // "opus"
inline constexpr std::uint32_t kCodecAac = 0x00616163;   // NUL "aac"
inline constexpr std::uint32_t kCodecFlac = 0x666c6163;  // "flac"
inline constexpr std::uint32_t kCodecRaw = 0x00726177;   // NUL "raw"

// Control messages (desktop to phone), by type byte.
enum ControlType : std::uint8_t {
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

// Device messages (phone to desktop), by type byte.
enum DeviceMessageType : std::uint8_t {
    ClipboardText = 0,
    ClipboardAck = 1,
    UhidOutput = 2,
};

inline const char *controlTypeName(int type)
{
    static const char *const names[] = {"InjectKeycode", "InjectText", "InjectTouchEvent", "InjectScrollEvent",
                                        "BackOrScreenOn", "ExpandNotificationPanel", "ExpandSettingsPanel",
                                        "CollapsePanels", "GetClipboard", "SetClipboard", "SetDisplayPower",
                                        "RotateDevice", "UhidCreate", "UhidInput", "UhidDestroy",
                                        "OpenHardKeyboardSettings", "StartApp", "ResetVideo"};
    return type >= 0 && type <= ResetVideo ? names[type] : "Unknown";
}

inline std::uint16_t readU16(const unsigned char *p) { return std::uint16_t((p[0] << 8) | p[1]); }
inline std::uint32_t readU32(const unsigned char *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
inline std::uint64_t readU64(const unsigned char *p)
{
    return (std::uint64_t(readU32(p)) << 32) | readU32(p + 4);
}
inline void appendU16(std::string &out, std::uint16_t v)
{
    out.push_back(char(v >> 8));
    out.push_back(char(v));
}
inline void appendU32(std::string &out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char(v >> shift));
}
inline void appendU64(std::string &out, std::uint64_t v)
{
    appendU32(out, std::uint32_t(v >> 32));
    appendU32(out, std::uint32_t(v));
}

// Length of the control message at the head of `data`: > 0 the full length,
// 0 when more bytes are needed, -1 when the type byte is unknown.
inline long controlMessageLength(const unsigned char *data, std::size_t size)
{
    if (size < 1)
        return 0;
    auto need = [size](std::size_t n) -> long { return size >= n ? long(n) : 0; };
    switch (data[0]) {
    case InjectKeycode:
        return need(14);
    case InjectText:
        return size < 5 ? 0 : need(5 + std::size_t(readU32(data + 1)));
    case InjectTouchEvent:
        return need(32);
    case InjectScrollEvent:
        return need(21);
    case BackOrScreenOn:
    case GetClipboard:
    case SetDisplayPower:
        return need(2);
    case SetClipboard:
        return size < 14 ? 0 : need(14 + std::size_t(readU32(data + 10)));
    case UhidCreate: {
        if (size < 8)
            return 0;
        const std::size_t nameLength = data[7];
        if (size < 10 + nameLength)
            return 0;
        return need(10 + nameLength + readU16(data + 8 + nameLength));
    }
    case UhidInput:
        return size < 5 ? 0 : need(5 + std::size_t(readU16(data + 3)));
    case UhidDestroy:
        return need(3);
    case ExpandNotificationPanel:
    case ExpandSettingsPanel:
    case CollapsePanels:
    case RotateDevice:
    case OpenHardKeyboardSettings:
    case StartApp:
    case ResetVideo:
        return 1;
    default:
        return -1;
    }
}

} // namespace FakeScrcpyWire
