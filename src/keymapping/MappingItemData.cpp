#include "keymapping/MappingItemData.h"

#include "keymapping/MappingValueRead.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace MappingValueRead;

namespace {

// Default state of the payload (not the reading defaults).
constexpr double kResetMouseLookCenterX = 0.6;
constexpr double kResetMouseLookCenterY = 0.5;
constexpr double kResetMouseLookSensitivity = 1.15;
constexpr double kResetCursorSpeed = 1.0;
constexpr int kNoInput = -1;

// Reading defaults.
constexpr double kTouchDefaultX = 0.0;
constexpr double kTouchDefaultY = 0.0;
constexpr int kTouchDefaultCount = 1;
constexpr int kTouchDefaultIntervalMs = 30;
constexpr double kSwipeDefaultDistance = 0.18;
constexpr int kSwipeDefaultDurationMs = 200;
constexpr double kStickAnchorDefaultPosition = 0.5;
constexpr int kMultiPointDefaultCount = 2;
constexpr int kMultiPointMaxCount = 3;
constexpr int kMultiPointDefaultHoldMs = 30;
constexpr double kMouseLookDefaultCenterX = 0.74;
constexpr double kMouseLookDefaultCenterY = 0.5;
constexpr double kMouseLookDefaultSensitivity = 1.15;
constexpr double kKeyboardStickDefaultCenterX = 0.2;
constexpr double kKeyboardStickDefaultCenterY = 0.65;
constexpr double kKeyboardStickDefaultRadius = 0.1;
constexpr double kKeyboardStickDefaultDirectionX = 0.0;
constexpr double kKeyboardStickDefaultDirectionY = -1.0;
constexpr int kKeyboardStickDefaultHoldDelayMs = 300;
constexpr int kKeyboardStickDefaultClickIntervalMs = 400;
constexpr double kCastDefaultCenter = 0.5;
constexpr double kCastDefaultRadius = 0.12;
constexpr double kCastMinRadius = 0.01;
constexpr double kCastMaxRadius = 0.5;
constexpr double kCastDefaultAimOrigin = 0.5;
// Calibration points on a circle of radius 0.5, y growing downwards; the
// diagonal is the stored decimal, not sqrt(2)/4.
constexpr double kCastAxis = 0.5;
constexpr double kCastDiagonal = 0.353553;
constexpr double kGridDefaultX = 0.05;
constexpr double kGridDefaultY = 0.2;
constexpr double kGridDefaultWidth = 0.25;
constexpr double kGridDefaultHeight = 0.6;
constexpr int kGridDefaultRows = 5;
constexpr int kGridDefaultColumns = 1;
constexpr double kGridDefaultScrollRows = 1.4;
constexpr int kGridDefaultScrollDurationMs = 250;

// A Mouse Look input given only as a key (code and text) is a keyboard input
// even when older data did not say so.
int inferredInputType(const QVariantMap &map, const QString &inputTypeKey, int readInputType,
                      int keyCode, const QString &keyDisplay)
{
    if (!map.contains(inputTypeKey) && keyCode >= 1 && !keyDisplay.trimmed().isEmpty())
        return 1;
    return readInputType;
}

void writeTouch(QVariantMap &m, const TouchActionData &t)
{
    m.insert(u"x"_s, t.x);
    m.insert(u"y"_s, t.y);
    m.insert(u"count"_s, t.count);
    m.insert(u"intervalMs"_s, t.intervalMs);
}

void writeSwipe(QVariantMap &m, const SwipeActionData &s)
{
    m.insert(u"startX"_s, s.startX);
    m.insert(u"startY"_s, s.startY);
    m.insert(u"endX"_s, s.endX);
    m.insert(u"endY"_s, s.endY);
    m.insert(u"distance"_s, s.distance);
    m.insert(u"duration"_s, s.duration);
    m.insert(u"releaseMode"_s, s.releaseMode);
}

void writeMultiPoint(QVariantMap &m, const MultiPointActionData &p)
{
    m.insert(u"pointCount"_s, p.pointCount);
    m.insert(u"holdMs"_s, p.holdMs);
    m.insert(u"x1"_s, p.x1);
    m.insert(u"y1"_s, p.y1);
    m.insert(u"x2"_s, p.x2);
    m.insert(u"y2"_s, p.y2);
    m.insert(u"x3"_s, p.x3);
    m.insert(u"y3"_s, p.y3);
}

void writeMouseLook(QVariantMap &m, const MappingItemData &d)
{
    const MouseLookActionData l = d.mouseLook();
    m.insert(u"centerX"_s, l.centerX);
    m.insert(u"centerY"_s, l.centerY);
    m.insert(u"sensitivity"_s, l.sensitivity);
    m.insert(u"highSensitivity"_s, l.highSensitivity);
    m.insert(u"speedToggleButton"_s, l.speedToggleButton);
    m.insert(u"speedToggleInputType"_s, l.speedToggleInputType);
    m.insert(u"speedToggleKeyCode"_s, l.speedToggleKeyCode);
    m.insert(u"speedToggleKeyModifiers"_s, l.speedToggleKeyModifiers);
    m.insert(u"releaseInputType"_s, l.releaseInputType);
    m.insert(u"releaseButton"_s, l.releaseButton);
    m.insert(u"releaseKeyCode"_s, l.releaseKeyCode);
    m.insert(u"releaseKeyModifiers"_s, l.releaseKeyModifiers);
    m.insert(u"speedToggleKeyDisplay"_s, d.speedToggleKeyDisplay);
    m.insert(u"releaseKeyDisplay"_s, d.releaseKeyDisplay);
}

void writeKeyboardStick(QVariantMap &m, const KeyboardStickActionData &k)
{
    m.insert(u"centerX"_s, k.centerX);
    m.insert(u"centerY"_s, k.centerY);
    m.insert(u"radius"_s, k.radius);
    m.insert(u"directionX"_s, k.directionX);
    m.insert(u"directionY"_s, k.directionY);
    m.insert(u"holdDelayMs"_s, k.holdDelayMs);
    m.insert(u"clickIntervalMs"_s, k.clickIntervalMs);
}

void writeMouseDirectedSwipe(QVariantMap &m, const MouseDirectedSwipeActionData &c)
{
    m.insert(u"centerX"_s, c.centerX);
    m.insert(u"centerY"_s, c.centerY);
    m.insert(u"radius"_s, c.radius);
    m.insert(u"aimOriginX"_s, c.aimOriginX);
    m.insert(u"aimOriginY"_s, c.aimOriginY);
    m.insert(u"castMode"_s, c.castMode);
    m.insert(u"aimSource"_s, c.aimSource);
    m.insert(u"castPointRightX"_s, c.castPointRightX);
    m.insert(u"castPointRightY"_s, c.castPointRightY);
    m.insert(u"castPointDownRightX"_s, c.castPointDownRightX);
    m.insert(u"castPointDownRightY"_s, c.castPointDownRightY);
    m.insert(u"castPointDownX"_s, c.castPointDownX);
    m.insert(u"castPointDownY"_s, c.castPointDownY);
    m.insert(u"castPointDownLeftX"_s, c.castPointDownLeftX);
    m.insert(u"castPointDownLeftY"_s, c.castPointDownLeftY);
    m.insert(u"castPointLeftX"_s, c.castPointLeftX);
    m.insert(u"castPointLeftY"_s, c.castPointLeftY);
    m.insert(u"castPointUpLeftX"_s, c.castPointUpLeftX);
    m.insert(u"castPointUpLeftY"_s, c.castPointUpLeftY);
    m.insert(u"castPointUpX"_s, c.castPointUpX);
    m.insert(u"castPointUpY"_s, c.castPointUpY);
    m.insert(u"castPointUpRightX"_s, c.castPointUpRightX);
    m.insert(u"castPointUpRightY"_s, c.castPointUpRightY);
}

void writeGridSelect(QVariantMap &m, const GridSelectActionData &g)
{
    m.insert(u"region"_s, QVariantMap{{u"x"_s, g.region.x},
                                      {u"y"_s, g.region.y},
                                      {u"width"_s, g.region.width},
                                      {u"height"_s, g.region.height}});
    m.insert(u"rows"_s, g.rows);
    m.insert(u"columns"_s, g.columns);
    m.insert(u"scrollRows"_s, g.scrollRows);
    m.insert(u"scrollDurationMs"_s, g.scrollDurationMs);
}

void readMouseLook(MappingItemData &d, const QVariantMap &map)
{
    MouseLookActionData l = d.mouseLook();
    l.centerX = readDouble(map, u"centerX"_s, kMouseLookDefaultCenterX);
    l.centerY = readDouble(map, u"centerY"_s, kMouseLookDefaultCenterY);
    l.sensitivity = readDouble(map, u"sensitivity"_s, kMouseLookDefaultSensitivity);
    l.highSensitivity = readDouble(map, u"highSensitivity"_s,
                                   l.sensitivity / kHighSensitivityDivisor);
    l.speedToggleButton = readInt(map, u"speedToggleButton"_s, 0);
    l.speedToggleInputType = readInt(map, u"speedToggleInputType"_s, 0);
    l.speedToggleKeyCode = readInt(map, u"speedToggleKeyCode"_s, 0);
    l.speedToggleKeyModifiers = readInt(map, u"speedToggleKeyModifiers"_s, 0);
    l.releaseInputType = readInt(map, u"releaseInputType"_s, 0);
    l.releaseButton = readInt(map, u"releaseButton"_s, 0);
    l.releaseKeyCode = readInt(map, u"releaseKeyCode"_s, 0);
    l.releaseKeyModifiers = readInt(map, u"releaseKeyModifiers"_s, 0);
    d.speedToggleKeyDisplay = readString(map, u"speedToggleKeyDisplay"_s);
    l.speedToggleInputType = inferredInputType(map, u"speedToggleInputType"_s,
                                               l.speedToggleInputType, l.speedToggleKeyCode,
                                               d.speedToggleKeyDisplay);
    d.releaseKeyDisplay = readString(map, u"releaseKeyDisplay"_s);
    l.releaseInputType = inferredInputType(map, u"releaseInputType"_s, l.releaseInputType,
                                           l.releaseKeyCode, d.releaseKeyDisplay);
    d.setMouseLook(l);
}

void readMouseDirectedSwipe(MappingItemData &d, const QVariantMap &map)
{
    const auto point = [&map](const QString &key, double defaultValue) {
        return clampRange(readDouble(map, key, defaultValue), -1.0, 1.0);
    };
    MouseDirectedSwipeActionData c = d.mouseDirectedSwipe();
    c.centerX = clampRange(readDouble(map, u"centerX"_s, kCastDefaultCenter), 0.0, 1.0);
    c.centerY = clampRange(readDouble(map, u"centerY"_s, kCastDefaultCenter), 0.0, 1.0);
    c.radius = clampRange(readDouble(map, u"radius"_s, kCastDefaultRadius), kCastMinRadius,
                          kCastMaxRadius);
    c.aimOriginX = clampRange(readDouble(map, u"aimOriginX"_s, kCastDefaultAimOrigin), 0.0, 1.0);
    c.aimOriginY = clampRange(readDouble(map, u"aimOriginY"_s, kCastDefaultAimOrigin), 0.0, 1.0);
    c.castMode = readInt(map, u"castMode"_s, MouseDirectedCastDirection) > 0
                     ? MouseDirectedCastPosition
                     : MouseDirectedCastDirection;
    c.aimSource = readInt(map, u"aimSource"_s, MouseDirectedAimSystemCursor) > 0
                      ? MouseDirectedAimAppCursor
                      : MouseDirectedAimSystemCursor;
    c.castPointRightX = point(u"castPointRightX"_s, kCastAxis);
    c.castPointRightY = point(u"castPointRightY"_s, 0.0);
    c.castPointDownRightX = point(u"castPointDownRightX"_s, kCastDiagonal);
    c.castPointDownRightY = point(u"castPointDownRightY"_s, kCastDiagonal);
    c.castPointDownX = point(u"castPointDownX"_s, 0.0);
    c.castPointDownY = point(u"castPointDownY"_s, kCastAxis);
    c.castPointDownLeftX = point(u"castPointDownLeftX"_s, -kCastDiagonal);
    c.castPointDownLeftY = point(u"castPointDownLeftY"_s, kCastDiagonal);
    c.castPointLeftX = point(u"castPointLeftX"_s, -kCastAxis);
    c.castPointLeftY = point(u"castPointLeftY"_s, 0.0);
    c.castPointUpLeftX = point(u"castPointUpLeftX"_s, -kCastDiagonal);
    c.castPointUpLeftY = point(u"castPointUpLeftY"_s, -kCastDiagonal);
    c.castPointUpX = point(u"castPointUpX"_s, 0.0);
    c.castPointUpY = point(u"castPointUpY"_s, -kCastAxis);
    c.castPointUpRightX = point(u"castPointUpRightX"_s, kCastDiagonal);
    c.castPointUpRightY = point(u"castPointUpRightY"_s, -kCastDiagonal);
    d.setMouseDirectedSwipe(c);
}

void readGridSelect(MappingItemData &d, const QVariantMap &map)
{
    const QVariantMap region = map.value(u"region"_s).toMap();
    GridSelectActionData g = d.gridSelect();
    g.region.width = clampRange(readDouble(region, u"width"_s, kGridDefaultWidth),
                                kGridSelectMinRegionSize, 1.0);
    g.region.height = clampRange(readDouble(region, u"height"_s, kGridDefaultHeight),
                                 kGridSelectMinRegionSize, 1.0);
    g.region.x = clampRange(readDouble(region, u"x"_s, kGridDefaultX), 0.0, 1.0 - g.region.width);
    g.region.y = clampRange(readDouble(region, u"y"_s, kGridDefaultY), 0.0, 1.0 - g.region.height);
    g.rows = clampRange(readInt(map, u"rows"_s, kGridDefaultRows), 1, kGridSelectMaxRows);
    g.columns = clampRange(readInt(map, u"columns"_s, kGridDefaultColumns), 1,
                           kGridSelectMaxColumns);
    g.scrollRows = clampRange(readDouble(map, u"scrollRows"_s, kGridDefaultScrollRows),
                              kGridSelectMinScrollRows, kGridSelectMaxScrollRows);
    g.scrollDurationMs = clampRange(readInt(map, u"scrollDurationMs"_s,
                                            kGridDefaultScrollDurationMs),
                                    kGridSelectMinScrollDurationMs,
                                    kGridSelectMaxScrollDurationMs);
    d.setGridSelect(g);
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
        writeTouch(m, touch());
        break;
    case MIT_SWIPE:
        writeSwipe(m, swipe());
        break;
    case MIT_MOUSE_WHEEL_SWIPE: {
        const SwipeActionData s = swipe();
        m.insert(u"distance"_s, s.distance);
        m.insert(u"duration"_s, s.duration);
        break;
    }
    case MIT_PLAY_MACRO:
        m.insert(u"triggerAtCursor"_s, macro().triggerAtCursor != 0);
        break;
    case MIT_STICK_ANCHOR: {
        const StickAnchorActionData a = stickAnchor();
        m.insert(u"targetStickSource"_s, a.targetStickSource);
        m.insert(u"x"_s, a.x);
        m.insert(u"y"_s, a.y);
        break;
    }
    case MIT_CURSOR_ACTION: {
        const CursorActionData c = cursorAction();
        m.insert(u"targetStickSource"_s, c.targetStickSource);
        m.insert(u"actionType"_s, c.actionType);
        break;
    }
    case MIT_MULTI_TOUCH_TAP:
    case MIT_CYCLE_TOUCH:
        writeMultiPoint(m, multiPoint());
        break;
    case MIT_MOUSE_LOOK:
        writeMouseLook(m, *this);
        break;
    case MIT_KEYBOARD_STICK_MOVE:
    case MIT_KEYBOARD_STICK_HOLD_THEN_DRAG:
    case MIT_KEYBOARD_STICK_CLICK_TO_MOVE:
        writeKeyboardStick(m, keyboardStick());
        break;
    case MIT_MOUSE_DIRECTED_SWIPE:
        writeMouseDirectedSwipe(m, mouseDirectedSwipe());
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
    MappingItemData &d = *this;
    switch (type) {
    case MIT_TOUCH: {
        TouchActionData t = d.touch();
        t.x = readDouble(map, u"x"_s, kTouchDefaultX);
        t.y = readDouble(map, u"y"_s, kTouchDefaultY);
        t.count = readInt(map, u"count"_s, kTouchDefaultCount);
        t.intervalMs = readInt(map, u"intervalMs"_s, kTouchDefaultIntervalMs);
        d.setTouch(t);
        break;
    }
    case MIT_SWIPE: {
        SwipeActionData s = d.swipe();
        s.startX = readDouble(map, u"startX"_s, 0.0);
        s.startY = readDouble(map, u"startY"_s, 0.0);
        s.endX = readDouble(map, u"endX"_s, 0.0);
        s.endY = readDouble(map, u"endY"_s, 0.0);
        s.distance = readDouble(map, u"distance"_s, kSwipeDefaultDistance);
        s.duration = readInt(map, u"duration"_s, kSwipeDefaultDurationMs);
        s.releaseMode = readInt(map, u"releaseMode"_s, 0);
        d.setSwipe(s);
        break;
    }
    case MIT_MOUSE_WHEEL_SWIPE: {
        SwipeActionData s = d.swipe();
        s.distance = readDouble(map, u"distance"_s, kSwipeDefaultDistance);
        s.duration = readInt(map, u"duration"_s, kSwipeDefaultDurationMs);
        d.setSwipe(s);
        break;
    }
    case MIT_PLAY_MACRO:
        d.setMacro({readBool(map, u"triggerAtCursor"_s, false) ? 1 : 0});
        break;
    case MIT_STICK_ANCHOR: {
        StickAnchorActionData a = d.stickAnchor();
        a.targetStickSource = readInt(map, u"targetStickSource"_s, GamepadStickLeft);
        a.x = readDouble(map, u"x"_s, kStickAnchorDefaultPosition);
        a.y = readDouble(map, u"y"_s, kStickAnchorDefaultPosition);
        d.setStickAnchor(a);
        break;
    }
    case MIT_CURSOR_ACTION: {
        CursorActionData c = d.cursorAction();
        c.targetStickSource = readInt(map, u"targetStickSource"_s, GamepadStickLeft);
        c.actionType = readInt(map, u"actionType"_s, 0);
        d.setCursorAction(c);
        break;
    }
    case MIT_MULTI_TOUCH_TAP:
    case MIT_CYCLE_TOUCH: {
        MultiPointActionData p = d.multiPoint();
        p.pointCount = readInt(map, u"pointCount"_s, kMultiPointDefaultCount) >= kMultiPointMaxCount
                           ? kMultiPointMaxCount
                           : kMultiPointDefaultCount;
        p.holdMs = std::max(readInt(map, u"holdMs"_s, kMultiPointDefaultHoldMs), 1);
        p.x1 = readDouble(map, u"x1"_s, 0.45);
        p.y1 = readDouble(map, u"y1"_s, 0.5);
        p.x2 = readDouble(map, u"x2"_s, 0.55);
        p.y2 = readDouble(map, u"y2"_s, 0.5);
        p.x3 = readDouble(map, u"x3"_s, 0.5);
        p.y3 = readDouble(map, u"y3"_s, 0.4);
        d.setMultiPoint(p);
        break;
    }
    case MIT_MOUSE_LOOK:
        readMouseLook(d, map);
        break;
    case MIT_KEYBOARD_STICK_MOVE:
    case MIT_KEYBOARD_STICK_HOLD_THEN_DRAG:
    case MIT_KEYBOARD_STICK_CLICK_TO_MOVE: {
        KeyboardStickActionData k = d.keyboardStick();
        k.centerX = readDouble(map, u"centerX"_s, kKeyboardStickDefaultCenterX);
        k.centerY = readDouble(map, u"centerY"_s, kKeyboardStickDefaultCenterY);
        k.radius = readDouble(map, u"radius"_s, kKeyboardStickDefaultRadius);
        k.directionX = readDouble(map, u"directionX"_s, kKeyboardStickDefaultDirectionX);
        k.directionY = readDouble(map, u"directionY"_s, kKeyboardStickDefaultDirectionY);
        k.holdDelayMs = readInt(map, u"holdDelayMs"_s, kKeyboardStickDefaultHoldDelayMs);
        k.clickIntervalMs = readInt(map, u"clickIntervalMs"_s,
                                    kKeyboardStickDefaultClickIntervalMs);
        d.setKeyboardStick(k);
        break;
    }
    case MIT_MOUSE_DIRECTED_SWIPE:
        readMouseDirectedSwipe(d, map);
        break;
    case MIT_GRID_SELECT:
        readGridSelect(d, map);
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
