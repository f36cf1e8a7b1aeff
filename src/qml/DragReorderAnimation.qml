import QtQuick

// The glide of a cell that makes room while phones are reordered; used as a
// Behavior's animation on a cell's slot coordinate.
NumberAnimation {
    duration: 180
    easing.type: Easing.OutCubic
}
