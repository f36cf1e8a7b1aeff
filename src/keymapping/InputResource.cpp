#include "keymapping/InputResource.h"

#include "keymapping/KeyMappingLayer.h"

namespace {

InputResource keyResource(int key, int modifiers, int auxiliary)
{
    return {InputResource::Keyboard, InputResource::KeyKind, key,
            normalizedKeyModifiers(key, modifiers), auxiliary};
}

InputResource mouseButtonResource(int button, int auxiliary)
{
    return {InputResource::Mouse, InputResource::ButtonKind, button, 0, auxiliary};
}

InputResource gamepadResource(int kind, int code, int auxiliary)
{
    return {InputResource::Gamepad, kind, code, 0, auxiliary};
}

// A Mouse Look auxiliary input: a mouse button (input type 0) or a key (1).
void appendMouseLookInput(QList<InputResource> &list, int inputType, int button, int keyCode,
                          int keyModifiers, const QString &keyDisplay)
{
    if (inputType == 0 && button >= 1)
        list.append(mouseButtonResource(button, 1));
    else if (inputType == 1 && keyCode >= 1 && !keyDisplay.trimmed().isEmpty())
        list.append(keyResource(keyCode, keyModifiers, 1));
}

// A stick-parameter input given as a button (input type 0) or an axis (1).
void appendButtonOrAxis(QList<InputResource> &list, int inputType, int button, int axis)
{
    if (inputType == 0 && button >= 0)
        list.append(gamepadResource(InputResource::ButtonKind, button, 1));
    else if (inputType == 1 && axis >= 0)
        list.append(gamepadResource(InputResource::AxisKind, axis, 1));
}

} // namespace

int normalizedKeyModifiers(int key, int modifiers)
{
    switch (key) {
    case Qt::Key_Shift:
        return modifiers & ~int(Qt::ShiftModifier);
    case Qt::Key_Control:
        return modifiers & ~int(Qt::ControlModifier);
    case Qt::Key_Meta:
        return modifiers & ~int(Qt::MetaModifier);
    case Qt::Key_Alt:
        return modifiers & ~int(Qt::AltModifier);
    default:
        return modifiers;
    }
}

void appendKeyInputResource(QList<InputResource> &list, int key, int modifiers)
{
    if (key != kNoKeyCode)
        list.append(keyResource(key, modifiers, 0));
}

void appendMouseInputResources(QList<InputResource> &list, int button, int type,
                               const MappingItemData &settings)
{
    if (button != MouseButtonNone)
        list.append(mouseButtonResource(button, 0));
    if (type != MIT_MOUSE_LOOK)
        return;
    const MouseLookActionData look = settings.mouseLook();
    appendMouseLookInput(list, look.speedToggleInputType, look.speedToggleButton,
                         look.speedToggleKeyCode, look.speedToggleKeyModifiers,
                         settings.speedToggleKeyDisplay);
    appendMouseLookInput(list, look.releaseInputType, look.releaseButton, look.releaseKeyCode,
                         look.releaseKeyModifiers, settings.releaseKeyDisplay);
}

void appendGamepadInputResources(QList<InputResource> &list, int inputType, int button, int axis,
                                 int motion, int type, const MappingItemData &settings)
{
    if (inputType == GamepadInputButton && button != -1)
        list.append(gamepadResource(InputResource::ButtonKind, button, 0));
    else if (inputType == GamepadInputAxis && axis != -1)
        list.append(gamepadResource(InputResource::AxisKind, axis, 0));
    else if (inputType == GamepadInputMotion && motion != -1)
        list.append(gamepadResource(InputResource::MotionKind, motion, 0));

    switch (type) {
    case MIT_STICK_CAMERA: {
        const GamepadStickParams p = settings.stickParams();
        appendButtonOrAxis(list, p.speedToggleInputType, p.speedToggleButton, p.speedToggleAxisValue);
        appendButtonOrAxis(list, p.activationInputType, p.activationButton, p.activationAxisValue);
        if (p.calibrationButton >= 0)
            list.append(gamepadResource(InputResource::ButtonKind, p.calibrationButton, 1));
        break;
    }
    case MIT_STICK_CURSOR_MODE: {
        const GamepadStickParams p = settings.stickParams();
        if (p.clickInputType == 0 && p.cursorClickButton >= 0)
            list.append(gamepadResource(InputResource::ButtonKind, p.cursorClickButton, 1));
        if (p.cursorToggleButton >= 0)
            list.append(gamepadResource(InputResource::ButtonKind, p.cursorToggleButton, 1));
        break;
    }
    case MIT_GRID_SELECT:
        for (const int dpad : {11, 12, 13, 14})
            list.append(gamepadResource(InputResource::ButtonKind, dpad, 1));
        break;
    default:
        break;
    }
}

bool hasInputResourceConflict(const KeyMappingLayer &layer, int skipKeyboardIndex,
                              int skipMouseIndex, int skipGamepadIndex,
                              const QList<InputResource> &candidates)
{
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        for (qsizetype j = i + 1; j < candidates.size(); ++j) {
            if (candidates[i] == candidates[j])
                return true;
        }
    }
    if (candidates.isEmpty())
        return false;

    QList<InputResource> existing;
    for (qsizetype i = 0; i < layer.mappings.size(); ++i) {
        if (i != skipKeyboardIndex)
            appendKeyInputResource(existing, layer.mappings[i].keyCode, layer.mappings[i].modifiers);
    }
    for (qsizetype i = 0; i < layer.mouseMappings.size(); ++i) {
        if (i == skipMouseIndex)
            continue;
        const MouseMappingItem &m = layer.mouseMappings[i];
        appendMouseInputResources(existing, m.button, m.type, m.data);
    }
    for (qsizetype i = 0; i < layer.gamepadMappings.size(); ++i) {
        if (i == skipGamepadIndex)
            continue;
        const GamepadMappingItem &g = layer.gamepadMappings[i];
        appendGamepadInputResources(existing, g.inputType, g.button, g.axis, g.motion, g.type, g.data);
    }
    for (const InputResource &candidate : candidates) {
        if (existing.contains(candidate))
            return true;
    }
    return false;
}
