#pragma once

#include <QtCore/QList>

#include <cstdint>

struct KeyMappingLayer;
class MappingItemData;

// One input that a mapping occupies. Two mappings of one layer may not share
// one: equality ignores whether the input triggers the mapping or is only
// named in its settings.
struct InputResource
{
    enum Device : std::int32_t { Keyboard = 0, Mouse = 1, Gamepad = 2 };
    enum Kind : std::int32_t { KeyKind = 0, ButtonKind = 1, AxisKind = 2, MotionKind = 4 };

    std::int32_t device = Keyboard;
    std::int32_t kind = KeyKind;
    std::int32_t code = 0;
    std::int32_t modifiers = 0;
    std::int32_t auxiliary = 0; // 0 trigger, 1 named in the action settings

    bool operator==(const InputResource &other) const
    {
        return device == other.device && kind == other.kind && code == other.code
               && modifiers == other.modifiers;
    }
};

// The modifiers as stored and compared: a modifier key's own flag is dropped
// (Shift pressed alone arrives with the Shift flag set).
int normalizedKeyModifiers(int key, int modifiers);

// The key resource; none for Qt::Key_unknown.
void appendKeyInputResource(QList<InputResource> &list, int key, int modifiers);

// The mouse button itself, then for Mouse Look its speed-toggle and release inputs.
void appendMouseInputResources(QList<InputResource> &list, int button, int type,
                               const MappingItemData &settings);

// The game-controller input itself (not a stick), then the buttons and axes
// named in the settings of stick cameras, cursor modes and grid selects.
void appendGamepadInputResources(QList<InputResource> &list, int inputType, int button, int axis,
                                 int motion, int type, const MappingItemData &settings);

// True when two candidates repeat one input, or a candidate uses an input of
// another mapping of the layer (enabled or not). A skip index of -1 skips
// nothing; the skipped mapping is the one being updated.
bool hasInputResourceConflict(const KeyMappingLayer &layer, int skipKeyboardIndex,
                              int skipMouseIndex, int skipGamepadIndex,
                              const QList<InputResource> &candidates);
