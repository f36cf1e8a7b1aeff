#pragma once

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <cstddef>
#include <cstdint>

class MappingItemData;

// Stick and motion layout of the MappingItemData payload, used by the stick
// types (11 to 15, 21, 22) and the gyro camera. It starts at the start of the
// payload and overlaps the other layouts, so its fields keep their C layout.
struct GamepadStickParams
{
    double centerX;
    double centerY;
    double radius;
    double deadzone;
    double sensitivity;
    double highSensitivity;
    double axisAssistAngleDegrees;
    std::int32_t holdDelayMs;
    std::int32_t clickIntervalMs;
    double cursorSpeed;
    std::int32_t cursorToggleButton;
    std::int32_t speedToggleButton;
    std::int32_t speedToggleInputType;
    std::int32_t speedToggleAxisValue;
    std::int32_t cursorClickButton;
    std::int32_t clickInputType;
    std::int32_t cursorClickAxisValue;
    std::int32_t activationButton;
    std::int32_t activationInputType;
    std::int32_t activationAxisValue;
    std::int32_t calibrationButton;
    // Tail padding of the layout made explicit, so a copy in or out of the
    // payload carries only defined bytes.
    std::int32_t reserved;
};

static_assert(offsetof(GamepadStickParams, holdDelayMs) == 56);
static_assert(offsetof(GamepadStickParams, cursorSpeed) == 64);
static_assert(offsetof(GamepadStickParams, calibrationButton) == 112);
static_assert(sizeof(GamepadStickParams) == 120);

// All 21 fields under their keys; never a "rumble" key.
QVariantMap stickParamsToVariantMap(const MappingItemData &data);

// Sets the 21 fields from the map, each with its default, without bounds;
// changes nothing else in the record.
void readStickParamsFromVariantMap(MappingItemData &data, const QVariantMap &map);

// Keys whose values are game-controller button numbers, and keys whose values
// are game-controller axis numbers.
const QSet<QString> &stickButtonFieldKeys();
const QSet<QString> &stickAxisValueFieldKeys();
