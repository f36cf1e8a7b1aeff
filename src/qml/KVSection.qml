import QtQuick
import "ColorMath.js" as ColorMath

// A panel told apart by its fill, with an optional weak border.
Rectangle {
    property int sectionRadius: 10
    property int sectionBorderWidth: 0
    property bool emphasize: false
    property color sectionFillColor: emphasize ? ColorMath.withAlpha(Theme.surfacePanel, 0.98)
                                               : ColorMath.withAlpha(Theme.surfaceApp, 0.96)
    property color sectionBorderColor: emphasize ? ColorMath.withAlpha(Theme.borderDefault, 0.92)
                                                 : ColorMath.withAlpha(Theme.borderDefault, 0.72)

    radius: sectionRadius
    color: sectionFillColor
    border.width: sectionBorderWidth
    border.color: sectionBorderColor
}
