import QtQuick

// The group of a received shared group: its four input entry points.
QtObject {
    required property CallLog log
    function handleGroupMouseEventWithSize() { log.add("group.handleGroupMouseEventWithSize", arguments) }
    function handleGroupPinchEventWithSize() { log.add("group.handleGroupPinchEventWithSize", arguments) }
    function handleGroupKeyEvent() { log.add("group.handleGroupKeyEvent", arguments) }
    function releaseGroupHeldMappings() { log.add("group.releaseGroupHeldMappings", arguments) }
    function handleGroupMouseLookDeltaWithSize() { log.add("group.handleGroupMouseLookDeltaWithSize", arguments) }
}
