import QtQuick
import QtQuick.Controls

// The busy ring in the theme's colour: the style draws it in palette.text,
// which would otherwise follow the system's appearance, not the program's.
BusyIndicator {
    property color indicatorColor: Theme.accentPrimary
    palette.text: indicatorColor
}
