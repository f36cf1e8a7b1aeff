#pragma once

#include "automation/mcp/McpKeyMappingDocument.h"

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

class KeyMappingProfile;
struct KeyMappingLayer;

// The building blocks of the key-mapping edit tools: the physical input an agent
// names, the mappings of a layer that listen to it, the payload built from
// the agent's settings in the public form, and the store through the
// profile's checked edits. Main thread.
namespace KorvanZizo {

struct McpPhysicalInput
{
    McpInputDevice device = McpInputDevice::Keyboard;
    int inputCategory = 0;
    int keyCode = 0;
    int modifiers = 0;
    int mouseButton = 0;
    int gamepadInputType = -1;
    int gamepadIndex = -1;
    // The input as the mapping window names it, used in messages.
    QString displayText;
};

// Parses the "input" argument ({device, key | button | source}).
bool parseMcpPhysicalInput(const QJsonValue &input, McpPhysicalInput &out, QString &error);

// Indexes, ascending, of the mappings in the layer's list of the input's
// device that listen to exactly this input (enabled or not).
QList<int> findLayerMappingsOfInput(const KeyMappingLayer &layer, const McpPhysicalInput &input);

// Adds (index < 0) or replaces the mapping at index through the profile's
// checked edits; the profile's refusal text comes back in error.
bool storeLayerMapping(KeyMappingProfile *profile, int layerIndex, int index, const McpPhysicalInput &input,
                       int mappingType, const QVariantMap &payload, QString &error);

// Checks the call's settings one by one, in ascending order of names, against
// the action's accepted settings and writes them, in the internal form, into
// the payload. False with the text of the first member refused; members
// before it have been written by then.
bool buildMcpMappingPayload(int mappingType, int inputCategory, const QJsonObject &settings, QVariantMap &payload,
                            QString &error);

} // namespace KorvanZizo
