#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QVariantMap>

class DeviceGroupManager;
class KeyMappingProfile;
struct GamepadMappingItem;
struct KeyMappingLayer;
struct MappingItem;
struct MouseMappingItem;

// The JSON form in which the key-mapping tools show a profile to an agent:
// the profile document (layers with their keyboard, mouse and gamepad
// mappings, the coordinate space, the phones using the profile) and the
// mapping object {index, input, action, name, enabled, settings}. Reading
// only; main thread.
namespace KorvanZizo {

// The three device lists of a layer; the numbers are shown nowhere.
enum class McpInputDevice { Keyboard = 0, Mouse = 1, Gamepad = 2 };

QJsonObject mcpMappingObject(int index, const QJsonObject &input, int mappingType, int inputCategory,
                             const QVariantMap &itemMap);
QJsonObject mcpKeyboardMappingObject(int index, const MappingItem &item);
QJsonObject mcpMouseMappingObject(int index, const MouseMappingItem &item);
QJsonObject mcpGamepadMappingObject(int index, const GamepadMappingItem &item);

// Number of mappings in the layer's list of that device.
int layerMappingCount(const KeyMappingLayer &layer, McpInputDevice device);
// The item map of one mapping of the layer (the index must be valid).
QVariantMap layerMappingItemMap(const KeyMappingLayer &layer, McpInputDevice device, int index);
// The mapping object of one mapping of the layer (the index must be valid).
QJsonObject mcpLayerMappingObject(const KeyMappingLayer &layer, McpInputDevice device, int index);

// Serials of the phones whose current profile is this very object, in the
// resolver's order; empty without a manager or phones.
QJsonArray mcpDevicesUsingProfile(DeviceGroupManager *manager, const KeyMappingProfile *profile);

// keymapping.get: the profile document, or the failure for an unknown name.
QJsonObject mcpKeyMappingProfileResult(const QJsonObject &arguments, DeviceGroupManager *manager);

} // namespace KorvanZizo
