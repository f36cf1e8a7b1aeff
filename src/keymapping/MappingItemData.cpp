#include "keymapping/MappingItemData.h"

#include "keymapping/SettingsMapFields.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace SettingsMapFields;

namespace {

// Default state of the payload (not the reading defaults).
constexpr double kResetMouseLookCenterX = 0.6;
constexpr double kResetMouseLookCenterY = 0.5;
constexpr double kResetMouseLookSensitivity = 1.15;
constexpr double kResetCursorSpeed = 1.0;
constexpr int kNoInput = -1;

// Field tables of the layouts: map key, member, reading default and bounds.

using Touch = TouchActionData;
constexpr RealField<Touch> kTouchReals[] = {
    {u"x", &Touch::x, 0.0},
    {u"y", &Touch::y, 0.0},
};
constexpr IntegerField<Touch> kTouchIntegers[] = {
    {u"count", &Touch::count, 1},
    {u"intervalMs", &Touch::intervalMs, 30},
};

// The mouse wheel swipe uses the swipe layout's distance and duration only.
using Swipe = SwipeActionData;
constexpr RealField<Swipe> kSwipePointReals[] = {
    {u"startX", &Swipe::startX, 0.0},
    {u"startY", &Swipe::startY, 0.0},
    {u"endX", &Swipe::endX, 0.0},
    {u"endY", &Swipe::endY, 0.0},
};
constexpr RealField<Swipe> kWheelSwipeReals[] = {
    {u"distance", &Swipe::distance, 0.18},
};
constexpr IntegerField<Swipe> kWheelSwipeIntegers[] = {
    {u"duration", &Swipe::duration, 200},
};
constexpr IntegerField<Swipe> kSwipeModeIntegers[] = {
    {u"releaseMode", &Swipe::releaseMode, 0},
};

using Anchor = StickAnchorActionData;
constexpr IntegerField<Anchor> kAnchorIntegers[] = {
    {u"targetStickSource", &Anchor::targetStickSource, GamepadStickLeft},
};
constexpr RealField<Anchor> kAnchorReals[] = {
    {u"x", &Anchor::x, 0.5},
    {u"y", &Anchor::y, 0.5},
};

using Cursor = CursorActionData;
constexpr IntegerField<Cursor> kCursorIntegers[] = {
    {u"targetStickSource", &Cursor::targetStickSource, GamepadStickLeft},
    {u"actionType", &Cursor::actionType, 0},
};

using Multi = MultiPointActionData;
constexpr int kMultiPointMinCount = 2;
constexpr int kMultiPointMaxCount = 3;
constexpr int kMultiPointMinHoldMs = 1;
constexpr IntegerField<Multi> kMultiIntegers[] = {
    {u"pointCount", &Multi::pointCount, kMultiPointMinCount},
    {u"holdMs", &Multi::holdMs, 30},
};
constexpr RealField<Multi> kMultiReals[] = {
    {u"x1", &Multi::x1, 0.45}, {u"y1", &Multi::y1, 0.5}, {u"x2", &Multi::x2, 0.55},
    {u"y2", &Multi::y2, 0.5},  {u"x3", &Multi::x3, 0.5}, {u"y3", &Multi::y3, 0.4},
};

// highSensitivity is read after these: its default follows the sensitivity.
using Look = MouseLookActionData;
constexpr RealField<Look> kLookReals[] = {
    {u"centerX", &Look::centerX, 0.74},
    {u"centerY", &Look::centerY, 0.5},
    {u"sensitivity", &Look::sensitivity, 1.15},
};
constexpr IntegerField<Look> kLookIntegers[] = {
    {u"speedToggleButton", &Look::speedToggleButton, 0},
    {u"speedToggleInputType", &Look::speedToggleInputType, 0},
    {u"speedToggleKeyCode", &Look::speedToggleKeyCode, 0},
    {u"speedToggleKeyModifiers", &Look::speedToggleKeyModifiers, 0},
    {u"releaseInputType", &Look::releaseInputType, 0},
    {u"releaseButton", &Look::releaseButton, 0},
    {u"releaseKeyCode", &Look::releaseKeyCode, 0},
    {u"releaseKeyModifiers", &Look::releaseKeyModifiers, 0},
};

using KeyStick = KeyboardStickActionData;
constexpr RealField<KeyStick> kKeyStickReals[] = {
    {u"centerX", &KeyStick::centerX, 0.2},
    {u"centerY", &KeyStick::centerY, 0.65},
    {u"radius", &KeyStick::radius, 0.1},
    {u"directionX", &KeyStick::directionX, 0.0},
    {u"directionY", &KeyStick::directionY, -1.0},
};
constexpr IntegerField<KeyStick> kKeyStickIntegers[] = {
    {u"holdDelayMs", &KeyStick::holdDelayMs, 300},
    {u"clickIntervalMs", &KeyStick::clickIntervalMs, 400},
};

// Calibration points lie on a circle of radius 0.5, y growing downwards; the
// diagonal is the stored decimal, not sqrt(2)/4.
using Cast = MouseDirectedSwipeActionData;
constexpr double kCastAxis = 0.5;
constexpr double kCastDiagonal = 0.353553;
constexpr RealField<Cast> castPoint(QStringView key, double Cast::*member, double defaultValue)
{
    return {key, member, defaultValue, true, -1.0, 1.0};
}
constexpr RealField<Cast> kCastReals[] = {
    {u"centerX", &Cast::centerX, 0.5, true, 0.0, 1.0},
    {u"centerY", &Cast::centerY, 0.5, true, 0.0, 1.0},
    {u"radius", &Cast::radius, 0.12, true, 0.01, 0.5},
    {u"aimOriginX", &Cast::aimOriginX, 0.5, true, 0.0, 1.0},
    {u"aimOriginY", &Cast::aimOriginY, 0.5, true, 0.0, 1.0},
    castPoint(u"castPointRightX", &Cast::castPointRightX, kCastAxis),
    castPoint(u"castPointRightY", &Cast::castPointRightY, 0.0),
    castPoint(u"castPointDownRightX", &Cast::castPointDownRightX, kCastDiagonal),
    castPoint(u"castPointDownRightY", &Cast::castPointDownRightY, kCastDiagonal),
    castPoint(u"castPointDownX", &Cast::castPointDownX, 0.0),
    castPoint(u"castPointDownY", &Cast::castPointDownY, kCastAxis),
    castPoint(u"castPointDownLeftX", &Cast::castPointDownLeftX, -kCastDiagonal),
    castPoint(u"castPointDownLeftY", &Cast::castPointDownLeftY, kCastDiagonal),
    castPoint(u"castPointLeftX", &Cast::castPointLeftX, -kCastAxis),
    castPoint(u"castPointLeftY", &Cast::castPointLeftY, 0.0),
    castPoint(u"castPointUpLeftX", &Cast::castPointUpLeftX, -kCastDiagonal),
    castPoint(u"castPointUpLeftY", &Cast::castPointUpLeftY, -kCastDiagonal),
    castPoint(u"castPointUpX", &Cast::castPointUpX, 0.0),
    castPoint(u"castPointUpY", &Cast::castPointUpY, -kCastAxis),
    castPoint(u"castPointUpRightX", &Cast::castPointUpRightX, kCastDiagonal),
    castPoint(u"castPointUpRightY", &Cast::castPointUpRightY, -kCastDiagonal),
};
constexpr IntegerField<Cast> kCastIntegers[] = {
    {u"castMode", &Cast::castMode, MouseDirectedCastDirection},
    {u"aimSource", &Cast::aimSource, MouseDirectedAimSystemCursor},
};

// Grid select: the rectangle sits in the nested map "region"; its size is
// clamped first and its position then keeps it inside the frame.
using Region = GridSelectRegion;
constexpr RealField<Region> kRegionSizeReals[] = {
    {u"width", &Region::width, 0.25, true, kGridSelectMinRegionSize, 1.0},
    {u"height", &Region::height, 0.6, true, kGridSelectMinRegionSize, 1.0},
};
constexpr RealField<Region> kRegionPositionReals[] = {
    {u"x", &Region::x, 0.05},
    {u"y", &Region::y, 0.2},
};
using Grid = GridSelectActionData;
constexpr RealField<Grid> kGridReals[] = {
    {u"scrollRows", &Grid::scrollRows, 1.4, true, kGridSelectMinScrollRows, kGridSelectMaxScrollRows},
};
constexpr IntegerField<Grid> kGridIntegers[] = {
    {u"rows", &Grid::rows, 5},
    {u"columns", &Grid::columns, 1},
    {u"scrollDurationMs", &Grid::scrollDurationMs, 250},
};

// A Mouse Look input given only as a key (code and text) is a keyboard input
// even when older data did not say so.
int inferredInputType(const QVariantMap &map, const QString &inputTypeKey, int readInputType,
                      int keyCode, const QString &keyDisplay)
{
    if (!map.contains(inputTypeKey) && keyCode >= 1 && !keyDisplay.trimmed().isEmpty())
        return 1;
    return readInputType;
}

void writeMouseLook(QVariantMap &m, const MappingItemData &d)
{
    const Look look = d.mouseLook();
    writeFields(m, look, kLookReals);
    m.insert(u"highSensitivity"_s, look.highSensitivity);
    writeFields(m, look, kLookIntegers);
    m.insert(u"speedToggleKeyDisplay"_s, d.speedToggleKeyDisplay);
    m.insert(u"releaseKeyDisplay"_s, d.releaseKeyDisplay);
}

void readMouseLook(MappingItemData &d, const QVariantMap &map)
{
    Look look = d.mouseLook();
    readFields(map, look, kLookReals);
    look.highSensitivity = readDouble(map, u"highSensitivity"_s,
                                      look.sensitivity / kHighSensitivityDivisor);
    readFields(map, look, kLookIntegers);
    d.speedToggleKeyDisplay = readString(map, u"speedToggleKeyDisplay"_s);
    look.speedToggleInputType = inferredInputType(map, u"speedToggleInputType"_s,
                                                  look.speedToggleInputType,
                                                  look.speedToggleKeyCode, d.speedToggleKeyDisplay);
    d.releaseKeyDisplay = readString(map, u"releaseKeyDisplay"_s);
    look.releaseInputType = inferredInputType(map, u"releaseInputType"_s, look.releaseInputType,
                                              look.releaseKeyCode, d.releaseKeyDisplay);
    d.setMouseLook(look);
}

void writeGridSelect(QVariantMap &m, const Grid &grid)
{
    QVariantMap region;
    writeFields(region, grid.region, kRegionPositionReals);
    writeFields(region, grid.region, kRegionSizeReals);
    m.insert(u"region"_s, region);
    writeFields(m, grid, kGridReals);
    writeFields(m, grid, kGridIntegers);
}

void readGridSelect(MappingItemData &d, const QVariantMap &map)
{
    Grid grid = d.gridSelect();
    const QVariantMap region = map.value(u"region"_s).toMap();
    readFields(region, grid.region, kRegionSizeReals);
    readFields(region, grid.region, kRegionPositionReals);
    grid.region.x = clampRange(grid.region.x, 0.0, 1.0 - grid.region.width);
    grid.region.y = clampRange(grid.region.y, 0.0, 1.0 - grid.region.height);
    readFields(map, grid, kGridReals);
    readFields(map, grid, kGridIntegers);
    grid.rows = clampRange(grid.rows, 1, kGridSelectMaxRows);
    grid.columns = clampRange(grid.columns, 1, kGridSelectMaxColumns);
    grid.scrollDurationMs = clampRange(grid.scrollDurationMs, kGridSelectMinScrollDurationMs,
                                       kGridSelectMaxScrollDurationMs);
    d.setGridSelect(grid);
}

} // namespace

MappingItemData::MappingItemData()
{
    resetMappingActionSettings(*this);
}

void resetMappingActionSettings(MappingItemData &data)
{
    data.m_payload.fill(0);

    MouseLookActionData look{};
    look.centerX = kResetMouseLookCenterX;
    look.centerY = kResetMouseLookCenterY;
    look.sensitivity = kResetMouseLookSensitivity;
    look.highSensitivity = kResetMouseLookSensitivity / kHighSensitivityDivisor;
    data.setMouseLook(look);

    // Only the stick fields from cursorSpeed on are set; the ones before it keep
    // the Mouse Look bytes above.
    GamepadStickParams stick = data.stickParams();
    stick.cursorSpeed = kResetCursorSpeed;
    stick.cursorToggleButton = kNoInput;
    stick.speedToggleButton = kNoInput;
    stick.speedToggleInputType = GamepadInputButton;
    stick.speedToggleAxisValue = kNoInput;
    stick.cursorClickButton = kNoInput;
    stick.clickInputType = GamepadInputButton;
    stick.cursorClickAxisValue = kNoInput;
    stick.activationButton = kNoInput;
    stick.activationInputType = GamepadInputButton;
    stick.activationAxisValue = kNoInput;
    stick.calibrationButton = kNoInput;
    data.setStickParams(stick);

    data.releaseKeyDisplay.clear();
    data.speedToggleKeyDisplay.clear();
    data.rumbleMode = GamepadRumbleOff;
    data.rumbleStrength = GamepadRumbleMedium;
}

QVariantMap MappingItemData::toVariantMap(int type) const
{
    QVariantMap m;
    switch (type) {
    case MIT_TOUCH:
        writeFields(m, touch(), kTouchReals);
        writeFields(m, touch(), kTouchIntegers);
        break;
    case MIT_SWIPE:
        writeFields(m, swipe(), kSwipePointReals);
        writeFields(m, swipe(), kSwipeModeIntegers);
        [[fallthrough]];
    case MIT_MOUSE_WHEEL_SWIPE:
        writeFields(m, swipe(), kWheelSwipeReals);
        writeFields(m, swipe(), kWheelSwipeIntegers);
        break;
    case MIT_PLAY_MACRO:
        m.insert(u"triggerAtCursor"_s, macro().triggerAtCursor != 0);
        break;
    case MIT_STICK_ANCHOR:
        writeFields(m, stickAnchor(), kAnchorIntegers);
        writeFields(m, stickAnchor(), kAnchorReals);
        break;
    case MIT_CURSOR_ACTION:
        writeFields(m, cursorAction(), kCursorIntegers);
        break;
    case MIT_MULTI_TOUCH_TAP:
    case MIT_CYCLE_TOUCH:
        writeFields(m, multiPoint(), kMultiIntegers);
        writeFields(m, multiPoint(), kMultiReals);
        break;
    case MIT_MOUSE_LOOK:
        writeMouseLook(m, *this);
        break;
    case MIT_KEYBOARD_STICK_MOVE:
    case MIT_KEYBOARD_STICK_HOLD_THEN_DRAG:
    case MIT_KEYBOARD_STICK_CLICK_TO_MOVE:
        writeFields(m, keyboardStick(), kKeyStickReals);
        writeFields(m, keyboardStick(), kKeyStickIntegers);
        break;
    case MIT_MOUSE_DIRECTED_SWIPE:
        writeFields(m, mouseDirectedSwipe(), kCastReals);
        writeFields(m, mouseDirectedSwipe(), kCastIntegers);
        break;
    case MIT_GRID_SELECT:
        writeGridSelect(m, gridSelect());
        break;
    default:
        break;
    }
    if (rumbleMode != GamepadRumbleOff)
        m.insert(u"rumble"_s, QVariantMap{{u"mode"_s, rumbleMode}, {u"strength"_s, rumbleStrength}});
    return m;
}

MappingItemData MappingItemData::fromVariantMap(int type, const QVariantMap &map)
{
    MappingItemData d;
    d.readLayoutFromVariantMap(type, map);
    readRumbleFromVariantMap(d, map);
    return d;
}

void MappingItemData::readLayoutFromVariantMap(int type, const QVariantMap &map)
{
    switch (type) {
    case MIT_TOUCH: {
        Touch t = touch();
        readFields(map, t, kTouchReals);
        readFields(map, t, kTouchIntegers);
        setTouch(t);
        break;
    }
    case MIT_SWIPE:
    case MIT_MOUSE_WHEEL_SWIPE: {
        Swipe s = swipe();
        if (type == MIT_SWIPE)
            readFields(map, s, kSwipePointReals);
        readFields(map, s, kWheelSwipeReals);
        readFields(map, s, kWheelSwipeIntegers);
        if (type == MIT_SWIPE)
            readFields(map, s, kSwipeModeIntegers);
        setSwipe(s);
        break;
    }
    case MIT_PLAY_MACRO:
        setMacro({readBool(map, u"triggerAtCursor"_s, false) ? 1 : 0});
        break;
    case MIT_STICK_ANCHOR: {
        Anchor a = stickAnchor();
        readFields(map, a, kAnchorIntegers);
        readFields(map, a, kAnchorReals);
        setStickAnchor(a);
        break;
    }
    case MIT_CURSOR_ACTION: {
        Cursor c = cursorAction();
        readFields(map, c, kCursorIntegers);
        setCursorAction(c);
        break;
    }
    case MIT_MULTI_TOUCH_TAP:
    case MIT_CYCLE_TOUCH: {
        Multi p = multiPoint();
        readFields(map, p, kMultiIntegers);
        p.pointCount = p.pointCount >= kMultiPointMaxCount ? kMultiPointMaxCount : kMultiPointMinCount;
        p.holdMs = std::max(p.holdMs, kMultiPointMinHoldMs);
        readFields(map, p, kMultiReals);
        setMultiPoint(p);
        break;
    }
    case MIT_MOUSE_LOOK:
        readMouseLook(*this, map);
        break;
    case MIT_KEYBOARD_STICK_MOVE:
    case MIT_KEYBOARD_STICK_HOLD_THEN_DRAG:
    case MIT_KEYBOARD_STICK_CLICK_TO_MOVE: {
        KeyStick k = keyboardStick();
        readFields(map, k, kKeyStickReals);
        readFields(map, k, kKeyStickIntegers);
        setKeyboardStick(k);
        break;
    }
    case MIT_MOUSE_DIRECTED_SWIPE: {
        Cast c = mouseDirectedSwipe();
        readFields(map, c, kCastReals);
        readFields(map, c, kCastIntegers);
        c.castMode = c.castMode > 0 ? MouseDirectedCastPosition : MouseDirectedCastDirection;
        c.aimSource = c.aimSource > 0 ? MouseDirectedAimAppCursor : MouseDirectedAimSystemCursor;
        setMouseDirectedSwipe(c);
        break;
    }
    case MIT_GRID_SELECT:
        readGridSelect(*this, map);
        break;
    default:
        // No layout; the stick types' parameters are read separately.
        break;
    }
}

bool MappingItemData::operator==(const MappingItemData &other) const
{
    return m_payload == other.m_payload && releaseKeyDisplay == other.releaseKeyDisplay
           && speedToggleKeyDisplay == other.speedToggleKeyDisplay
           && rumbleMode == other.rumbleMode && rumbleStrength == other.rumbleStrength;
}

void readRumbleFromVariantMap(MappingItemData &data, const QVariantMap &map)
{
    const QVariantMap rumble = map.value(u"rumble"_s).toMap();
    const int mode = readInt(rumble, u"mode"_s, GamepadRumbleOff);
    const int strength = readInt(rumble, u"strength"_s, GamepadRumbleMedium);
    data.rumbleMode = (mode == GamepadRumbleOnPress || mode == GamepadRumbleWhileHeld)
                          ? mode
                          : GamepadRumbleOff;
    data.rumbleStrength = (strength >= GamepadRumbleLow && strength <= GamepadRumbleHigh)
                              ? strength
                              : GamepadRumbleMedium;
}
