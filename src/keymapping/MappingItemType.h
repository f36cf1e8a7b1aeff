#pragma once

#include <QtCore/QList>

// Mapping types, input numbering and the input categories that decide which
// mapping types an input may carry. The values are stored in profile files and
// exchanged with the MCP tools, so they never change.

enum MappingItemType : int {
    MIT_TOUCH = 0,
    MIT_SWIPE = 1,
    MIT_PLAY_MACRO = 2,
    MIT_STICK_ANCHOR = 3,
    MIT_CURSOR_ACTION = 4, // older data only
    MIT_MULTI_TOUCH_TAP = 5,
    MIT_CYCLE_TOUCH = 6,
    MIT_SWITCH_LAYER = 7,
    MIT_KEYBOARD_STICK = 8, // older data only, read as MIT_KEYBOARD_STICK_MOVE
    MIT_MOUSE_LOOK = 9,
    MIT_MOUSE_RELEASE = 10, // older data only
    MIT_STICK_MOVE = 11,
    MIT_STICK_CAMERA = 12,
    MIT_STICK_HOLD_THEN_DRAG = 13,
    MIT_STICK_CLICK_TO_MOVE = 14,
    MIT_STICK_CURSOR_MODE = 15,
    MIT_MOUSE_WHEEL_SWIPE = 16,
    MIT_KEYBOARD_STICK_MOVE = 17,
    MIT_KEYBOARD_STICK_HOLD_THEN_DRAG = 18,
    MIT_KEYBOARD_STICK_CLICK_TO_MOVE = 19,
    MIT_MOUSE_DIRECTED_SWIPE = 20,
    MIT_STICK_DIRECTION_CAST = 21,
    MIT_STICK_POSITION_CAST = 22,
    MIT_RUN_ZIZO_PROFILE = 23,
    MIT_GRID_SELECT = 24,
};

inline constexpr int kFirstMappingItemType = MIT_TOUCH;
inline constexpr int kLastMappingItemType = MIT_GRID_SELECT;

enum MouseButtonCode : int {
    MouseButtonNone = 0,
    MouseButtonLeft = 1,
    MouseButtonRight = 2,
    MouseButtonMiddle = 3,
    MouseButtonBack = 4,
    MouseButtonForward = 5,
    MouseWheelUp = 6,
    MouseWheelDown = 7,
    MouseMove = 8,
};

enum GamepadInputType : int {
    GamepadInputButton = 0,
    GamepadInputAxis = 1,
    GamepadInputStick = 2,
    GamepadInputMotion = 3,
};

enum GamepadStickSource : int {
    GamepadStickLeft = 0,
    GamepadStickRight = 1,
};

enum GamepadRumbleMode : int {
    GamepadRumbleOff = 0,
    GamepadRumbleOnPress = 1,
    GamepadRumbleWhileHeld = 2,
};

enum GamepadRumbleStrength : int {
    GamepadRumbleLow = 0,
    GamepadRumbleMedium = 1,
    GamepadRumbleHigh = 2,
};

enum MouseDirectedCastMode : int {
    MouseDirectedCastDirection = 0,
    MouseDirectedCastPosition = 1,
};

enum MouseDirectedAimSource : int {
    MouseDirectedAimSystemCursor = 0,
    MouseDirectedAimAppCursor = 1,
};

// Game-controller axes that items use: the two triggers.
inline constexpr int kGamepadAxisLeftTrigger = 4;
inline constexpr int kGamepadAxisRightTrigger = 5;
inline constexpr int kGamepadMotionGyro = 0;

// Input categories of the allowed-type lists.
enum MappingInputCategory : int {
    InputCategoryNone = 0,
    InputCategoryKeyboardKey = 1,
    InputCategoryMouseButton = 2, // mouse buttons 1 to 5
    InputCategoryMouseWheel = 3,  // mouse buttons 6 and 7
    InputCategoryMouseMove = 4,   // mouse button 8
    InputCategoryGamepadButton = 5,
    InputCategoryGamepadAxis = 6,
    InputCategoryGamepadStick = 7,
    InputCategoryGamepadMotion = 8,
};

// Category of a mouse button code: 2 for buttons 1 to 5, 3 for the wheel, 4 for
// mouse movement, 0 for anything else.
int mouseButtonInputCategory(int button);

// Category of a game-controller input type: the input type + 5, 0 when unknown.
int gamepadInputCategory(int inputType);

// The mapping types an input of the category may carry, in their fixed order;
// empty for a category outside 1 to 8.
QList<int> allowedMappingTypesForInputCategory(int inputCategory);
