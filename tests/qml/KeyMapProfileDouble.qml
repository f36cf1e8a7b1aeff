import QtQuick

// A key-mapping profile as the input area reads it.
QtObject {
    property bool mouseLook: false
    property var mouseLookData: ({})
    property int mappingCount: 1
    property int mouseMappingCount: 0
    property int gamepadMappingCount: 0
    property int activeLayerIndex: 0
    // Modifier flags that a keyboard mapping uses.
    property var mappedModifiers: []

    signal mappingsChanged()

    function hasActiveMouseLookMapping() { return mouseLook }
    function activeMouseLookMappingData() { return mouseLookData }
    function hasKeyboardMappingUsingModifier(modifier) { return mappedModifiers.indexOf(modifier) >= 0 }
}
