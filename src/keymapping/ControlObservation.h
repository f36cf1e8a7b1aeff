#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QtTypes>

// What produced an observation.
namespace ControlObservationKind {
inline constexpr qint32 Key = 0;
inline constexpr qint32 MouseButton = 1;
inline constexpr qint32 GamepadButton = 2;
inline constexpr qint32 GamepadAxis = 3;
// A key event that matched a keyboard mapping.
inline constexpr qint32 KeyboardMapping = 4;
} // namespace ControlObservationKind

// One desktop input observed on its way to a phone's key mapping; recorded by
// training demonstrations.
struct ControlObservation
{
    qint32 kind = ControlObservationKind::Key;
    // Key event type (6 press, 7 release), mouse press or release, or the
    // controller button action.
    qint32 phase = 0;
    // Key, button or axis.
    qint32 code = 0;
    qint32 modifiers = 0;
    bool repeat = false;
    // Axis value; 0 for everything else.
    double value = 0;
    QString mappingId;
    QString mappingName;

    friend bool operator==(const ControlObservation &, const ControlObservation &) = default;
};

Q_DECLARE_METATYPE(ControlObservation)
