#pragma once

#include "keymapping/GamepadStickParams.h"
#include "keymapping/MappingItemType.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Grid-select limits shared by the stored form and the run time.
inline constexpr int kGridSelectMaxRows = 8;
inline constexpr int kGridSelectMaxColumns = 4;
inline constexpr double kGridSelectMinRegionSize = 0.02;
inline constexpr double kGridSelectMinScrollRows = 0.2;
inline constexpr double kGridSelectMaxScrollRows = 3.0;
inline constexpr int kGridSelectMinScrollDurationMs = 100;
inline constexpr int kGridSelectMaxScrollDurationMs = 2000;

// A camera's high-speed sensitivity defaults to its low-speed sensitivity
// divided by this.
inline constexpr double kHighSensitivityDivisor = 0.55;

// The layouts of the action-settings payload. Every layout starts at the start
// of the payload and they all share its bytes, so reading one layout after
// another was written gives the other's bytes seen through this layout's
// fields. Field order and widths are part of the stored behaviour: a stick
// mapping that was never read as a stick keeps the Mouse Look defaults seen
// through GamepadStickParams. Explicit "reserved" members stand where C
// alignment would leave padding, so every byte copied is a defined value.

struct TouchActionData // type 0
{
    double x;
    double y;
    std::int32_t count;
    std::int32_t intervalMs;
};

struct SwipeActionData // type 1; type 16 uses distance and duration
{
    double startX;
    double startY;
    double endX;
    double endY;
    double distance;
    std::int32_t duration;
    std::int32_t releaseMode;
};

struct MacroActionData // type 2
{
    std::int32_t triggerAtCursor; // 0 or 1
};

struct StickAnchorActionData // type 3
{
    std::int32_t targetStickSource;
    std::int32_t reserved;
    double x;
    double y;
};

struct CursorActionData // type 4, older data only
{
    std::int32_t targetStickSource;
    std::int32_t actionType; // 1: switch the look-speed mode of that stick
};

struct MultiPointActionData // types 5 and 6
{
    std::int32_t pointCount;
    std::int32_t holdMs;
    double x1;
    double y1;
    double x2;
    double y2;
    double x3;
    double y3;
};

struct MouseLookActionData // type 9
{
    double centerX;
    double centerY;
    double sensitivity;
    double highSensitivity;
    std::int32_t speedToggleButton;
    std::int32_t speedToggleInputType; // 0 mouse button, 1 keyboard key
    std::int32_t speedToggleKeyCode;
    std::int32_t speedToggleKeyModifiers;
    std::int32_t releaseInputType; // 0 mouse button, 1 keyboard key
    std::int32_t releaseButton;
    std::int32_t releaseKeyCode;
    std::int32_t releaseKeyModifiers;
};

struct KeyboardStickActionData // types 17, 18, 19
{
    double centerX;
    double centerY;
    double radius;
    double directionX;
    double directionY;
    std::int32_t holdDelayMs;
    std::int32_t clickIntervalMs;
};

struct MouseDirectedSwipeActionData // type 20
{
    double centerX;
    double centerY;
    double radius; // ratio of the frame height
    double aimOriginX;
    double aimOriginY;
    std::int32_t castMode;  // MouseDirectedCastMode
    std::int32_t aimSource; // MouseDirectedAimSource
    double castPointRightX;
    double castPointRightY;
    double castPointDownRightX;
    double castPointDownRightY;
    double castPointDownX;
    double castPointDownY;
    double castPointDownLeftX;
    double castPointDownLeftY;
    double castPointLeftX;
    double castPointLeftY;
    double castPointUpLeftX;
    double castPointUpLeftY;
    double castPointUpX;
    double castPointUpY;
    double castPointUpRightX;
    double castPointUpRightY;
};

struct GridSelectRegion
{
    double x;
    double y;
    double width;
    double height;
};

struct GridSelectActionData // type 24
{
    GridSelectRegion region;
    std::int32_t rows;
    std::int32_t columns;
    double scrollRows;
    std::int32_t scrollDurationMs;
    std::int32_t reserved;
};

inline constexpr std::size_t kMappingPayloadSize = sizeof(MouseDirectedSwipeActionData);

static_assert(sizeof(TouchActionData) == 24);
static_assert(sizeof(SwipeActionData) == 48);
static_assert(offsetof(StickAnchorActionData, x) == 8 && sizeof(StickAnchorActionData) == 24);
static_assert(sizeof(MultiPointActionData) == 56);
static_assert(offsetof(MouseLookActionData, speedToggleButton) == 32
              && sizeof(MouseLookActionData) == 64);
static_assert(sizeof(KeyboardStickActionData) == 48);
static_assert(offsetof(MouseDirectedSwipeActionData, castPointRightX) == 48);
static_assert(kMappingPayloadSize == 176);
static_assert(offsetof(GridSelectActionData, scrollRows) == 40
              && sizeof(GridSelectActionData) == 56);

// The action settings of one mapping item. Which layout of the payload means
// anything is chosen by the item's MappingItemType.
class MappingItemData
{
public:
    // The default state (resetMappingActionSettings).
    MappingItemData();

    TouchActionData touch() const { return load<TouchActionData>(); }
    void setTouch(const TouchActionData &v) { store(v); }
    SwipeActionData swipe() const { return load<SwipeActionData>(); }
    void setSwipe(const SwipeActionData &v) { store(v); }
    MacroActionData macro() const { return load<MacroActionData>(); }
    void setMacro(const MacroActionData &v) { store(v); }
    StickAnchorActionData stickAnchor() const { return load<StickAnchorActionData>(); }
    void setStickAnchor(const StickAnchorActionData &v) { store(v); }
    CursorActionData cursorAction() const { return load<CursorActionData>(); }
    void setCursorAction(const CursorActionData &v) { store(v); }
    MultiPointActionData multiPoint() const { return load<MultiPointActionData>(); }
    void setMultiPoint(const MultiPointActionData &v) { store(v); }
    MouseLookActionData mouseLook() const { return load<MouseLookActionData>(); }
    void setMouseLook(const MouseLookActionData &v) { store(v); }
    KeyboardStickActionData keyboardStick() const { return load<KeyboardStickActionData>(); }
    void setKeyboardStick(const KeyboardStickActionData &v) { store(v); }
    MouseDirectedSwipeActionData mouseDirectedSwipe() const
    {
        return load<MouseDirectedSwipeActionData>();
    }
    void setMouseDirectedSwipe(const MouseDirectedSwipeActionData &v) { store(v); }
    GridSelectActionData gridSelect() const { return load<GridSelectActionData>(); }
    void setGridSelect(const GridSelectActionData &v) { store(v); }
    GamepadStickParams stickParams() const { return load<GamepadStickParams>(); }
    void setStickParams(const GamepadStickParams &v) { store(v); }

    // Map form through the layout of the type, plus "rumble" when it is on.
    QVariantMap toVariantMap(int type) const;

    // Reads the layout of the type from the map with defaults and bounds, then
    // the rumble settings. Never fails.
    static MappingItemData fromVariantMap(int type, const QVariantMap &map);

    // The layout step of fromVariantMap alone: sets the fields of the type's
    // layout and the Mouse Look key texts, and leaves the rest of the record
    // (the other bytes of the payload, the rumble settings) as it is.
    void readLayoutFromVariantMap(int type, const QVariantMap &map);

    // Compares the payload byte for byte and the other fields by value.
    bool operator==(const MappingItemData &other) const;

    QString releaseKeyDisplay;
    QString speedToggleKeyDisplay;
    int rumbleMode = GamepadRumbleOff;
    int rumbleStrength = GamepadRumbleMedium;

private:
    friend void resetMappingActionSettings(MappingItemData &data);

    template<typename Layout>
    Layout load() const
    {
        static_assert(std::is_trivially_copyable_v<Layout> && sizeof(Layout) <= kMappingPayloadSize);
        Layout v;
        std::memcpy(&v, m_payload.data(), sizeof(Layout));
        return v;
    }

    template<typename Layout>
    void store(const Layout &v)
    {
        static_assert(std::is_trivially_copyable_v<Layout> && sizeof(Layout) <= kMappingPayloadSize);
        std::memcpy(m_payload.data(), &v, sizeof(Layout));
    }

    alignas(8) std::array<unsigned char, kMappingPayloadSize> m_payload{};
};

// Puts the record into its default state: the Mouse Look defaults of the
// default state (centre 0.6, 0.5, sensitivity 1.15 and 1.15 / 0.55), the stick
// parameters from cursorSpeed on (1.0 and every button and axis -1), empty key
// texts, rumble off and medium. The rest of the payload is zero.
void resetMappingActionSettings(MappingItemData &data);

// Reads "rumble" {"mode", "strength"} of a mapping's "data" map into the
// record: mode 1 or 2, else off; strength 0, 1 or 2, else medium.
void readRumbleFromVariantMap(MappingItemData &data, const QVariantMap &map);
