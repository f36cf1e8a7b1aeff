import QtQuick

// The process-wide pointer-restore claim that every input adapter shares.
QtObject {
    property var owner: null
    property int current: 0
    property int counter: 0
}
