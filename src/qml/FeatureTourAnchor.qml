import QtQuick

// Placed inside a control: registers `target` (its parent unless set) with
// the feature tour under `targetKey` for as long as it exists.
Item {
    id: anchor

    property string targetKey: ""
    property Item target: parent

    width: 0
    height: 0
    visible: false

    property string _registeredKey: ""
    property Item _registeredTarget: null

    function _register() {
        _unregister()
        if (targetKey === "" || !target)
            return
        FeatureTourTargets.registerTarget(targetKey, target)
        _registeredKey = targetKey
        _registeredTarget = target
    }

    function _unregister() {
        if (_registeredKey !== "" && _registeredTarget)
            FeatureTourTargets.unregisterTarget(_registeredKey, _registeredTarget)
        _registeredKey = ""
        _registeredTarget = null
    }

    onTargetKeyChanged: if (_completed) _register()
    onTargetChanged: if (_completed) _register()
    property bool _completed: false
    Component.onCompleted: { _completed = true; _register() }
    Component.onDestruction: _unregister()
}
