pragma Singleton
import QtQuick

// Width limits of one phone view, for the group sliders and grid resizing.
QtObject {
    readonly property int smallViewMinWidth: 180
    readonly property int smallViewMaxWidth: 2560
    readonly property int bigViewMinWidth: 300
    readonly property int bigViewMaxWidth: 2560
}
