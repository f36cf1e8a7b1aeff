import QtQuick
import QtQuick.Controls

// A drop-down choice in the theme's look. The index the user activates holds
// until control returns to the event loop, so the window's activated handler
// can take it into its state before the window's binding decides again.
ComboBox {
    id: control

    property int comboFontSize: 13
    property int comboHorizontalPadding: 12
    property int borderRadius: 4
    property color comboTextColor: Theme.textPrimary
    property color comboBackgroundColor: Theme.surfacePanel
    property color comboBorderColor: Theme.borderDefault
    property color comboIndicatorColor: Theme.textPrimary
    property int activatedIndex: -1

    function _endActivationHold() {
        control.activatedIndex = -1
    }

    implicitHeight: 28

    onActivated: function(index) {
        control.activatedIndex = index
        Qt.callLater(control._endActivationHold)
    }

    Binding {
        target: control
        property: "currentIndex"
        // Outside a hold the value follows currentIndex, so the hold never
        // starts by writing a stale value.
        value: { control.model; return control.activatedIndex >= 0 ? control.activatedIndex : control.currentIndex }
        when: control.activatedIndex >= 0
        restoreMode: Binding.RestoreBinding
    }

    background: Rectangle {
        radius: control.borderRadius
        color: control.comboBackgroundColor
        border.width: 1
        border.color: control.comboBorderColor
    }

    contentItem: Text {
        leftPadding: control.comboHorizontalPadding
        rightPadding: arrow.width + control.comboHorizontalPadding + 6
        text: control.displayText
        color: control.comboTextColor
        font.pixelSize: control.comboFontSize
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    indicator: Canvas {
        id: arrow
        objectName: "comboArrow"
        width: 10
        height: 6
        x: control.width - width - 10
        y: (control.height - height) / 2
        contextType: "2d"

        onPaint: {
            const ctx = getContext("2d")
            if (!ctx)
                return
            ctx.reset()
            ctx.clearRect(0, 0, width, height)
            ctx.beginPath()
            ctx.moveTo(0, 0)
            ctx.lineTo(width, 0)
            ctx.lineTo(width / 2, height)
            ctx.closePath()
            ctx.fillStyle = control.comboIndicatorColor
            ctx.fill()
        }
        onVisibleChanged: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        Component.onCompleted: requestPaint()
        Connections {
            target: control
            function onComboIndicatorColorChanged() { arrow.requestPaint() }
        }
    }
}
