#include "keymapping/MappingItemType.h"

int mouseButtonInputCategory(int button)
{
    if (button >= MouseButtonLeft && button <= MouseButtonForward)
        return InputCategoryMouseButton;
    if (button == MouseWheelUp || button == MouseWheelDown)
        return InputCategoryMouseWheel;
    if (button == MouseMove)
        return InputCategoryMouseMove;
    return InputCategoryNone;
}

int gamepadInputCategory(int inputType)
{
    if (inputType >= GamepadInputButton && inputType <= GamepadInputMotion)
        return inputType + InputCategoryGamepadButton;
    return InputCategoryNone;
}

QList<int> allowedMappingTypesForInputCategory(int inputCategory)
{
    switch (inputCategory) {
    case InputCategoryKeyboardKey:
        return {MIT_TOUCH,
                MIT_MULTI_TOUCH_TAP,
                MIT_CYCLE_TOUCH,
                MIT_SWIPE,
                MIT_MOUSE_DIRECTED_SWIPE,
                MIT_KEYBOARD_STICK_MOVE,
                MIT_KEYBOARD_STICK_HOLD_THEN_DRAG,
                MIT_KEYBOARD_STICK_CLICK_TO_MOVE,
                MIT_PLAY_MACRO,
                MIT_RUN_ZIZO_PROFILE,
                MIT_SWITCH_LAYER};
    case InputCategoryMouseButton:
        return {MIT_TOUCH,
                MIT_MULTI_TOUCH_TAP,
                MIT_CYCLE_TOUCH,
                MIT_SWIPE,
                MIT_PLAY_MACRO,
                MIT_RUN_ZIZO_PROFILE,
                MIT_SWITCH_LAYER};
    case InputCategoryMouseWheel:
        return {MIT_MOUSE_WHEEL_SWIPE, MIT_TOUCH, MIT_MULTI_TOUCH_TAP, MIT_CYCLE_TOUCH};
    case InputCategoryMouseMove:
        return {MIT_MOUSE_LOOK};
    case InputCategoryGamepadButton:
        return {MIT_TOUCH,
                MIT_SWIPE,
                MIT_PLAY_MACRO,
                MIT_RUN_ZIZO_PROFILE,
                MIT_STICK_ANCHOR,
                MIT_MULTI_TOUCH_TAP,
                MIT_CYCLE_TOUCH,
                MIT_SWITCH_LAYER,
                MIT_GRID_SELECT};
    case InputCategoryGamepadAxis:
        return {MIT_TOUCH,
                MIT_SWIPE,
                MIT_PLAY_MACRO,
                MIT_RUN_ZIZO_PROFILE,
                MIT_MULTI_TOUCH_TAP,
                MIT_CYCLE_TOUCH,
                MIT_SWITCH_LAYER};
    case InputCategoryGamepadStick:
        return {MIT_STICK_MOVE,
                MIT_STICK_DIRECTION_CAST,
                MIT_STICK_POSITION_CAST,
                MIT_STICK_CAMERA,
                MIT_STICK_HOLD_THEN_DRAG,
                MIT_STICK_CLICK_TO_MOVE,
                MIT_STICK_CURSOR_MODE};
    case InputCategoryGamepadMotion:
        return {MIT_STICK_CAMERA};
    default:
        return {};
    }
}
