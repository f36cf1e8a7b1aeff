import QtQuick
import QtTest
import Korvan
import KorvanTest

// The selected group's grid: what it hands the main window's big-view host,
// the fit commands on the group's own settings, the toolbar's values and
// callbacks, and the share icon.
Item {
    id: scene
    width: 1000
    height: 800

    Component {
        id: managerComponent
        DeviceGroupManager {}
    }

    Component {
        id: gridComponent
        PhoneScreenGrid {
            width: 980
            height: 780
            groupToolbarExpanded: true
        }
    }

    // The main window as host of the embedded big view.
    Component {
        id: hostComponent
        QtObject {
            property bool answer: true
            property var calls: []
            function openEmbeddedBigView(device, context) {
                calls = calls.concat([{ device: device, context: context }])
                return answer
            }
        }
    }

    // The group toolbar as the grid configures it.
    Component {
        id: toolbarComponent
        Item {
            property bool expanded: false
            property int expandedHeight: 0
            property string titleText: ""
            property int deviceCount: 0
            property bool controlsEnabled: false
            property string orientationButtonText: ""
            property bool showClearAllButton: false
            property bool showShareDevicesAction: false
            property bool showMacroProfileAction: false
            property bool groupScreenDimmed: false
            property string macroProfileName: ""
            property var callbacks: ({})
            // Callback properties cannot be declared under their "on" names
            // here; the grid sets whichever the toolbar has.
            property var onStartAll: null
            property var onToggleOrientation: null
            property var onSettings: null
            property var onAdbCommands: null
        }
    }

    QtObject { id: sourceCard; objectName: "sourceCard" }

    TestCase {
        id: testCase
        name: "PhoneScreenGrid"
        when: windowShown

        property var manager: null
        property var grid: null
        property var group: null

        function init() {
            manager = createTemporaryObject(managerComponent, testCase)
            // The groups file of the data root outlives each test.
            while (manager.deviceGroups.length > 1)
                manager.removeDeviceGroup(manager.deviceGroups[1])
            manager.setCurrentSelectedGroup(manager.deviceGroups[0])
            group = manager.currentSelectedGroup
            verify(group)
            grid = createTemporaryObject(gridComponent, scene, { deviceGroupManager: manager })
        }

        function cleanup() {
            grid = null
            group = null
            manager = null
            GridTest.settle()
        }

        function test_embeddedBigViewRefusals() {
            const phone = GridTest.addPhone(group, "E0")
            verify(!grid.openEmbeddedBigView(phone, {}), "no host")
            const host = createTemporaryObject(hostComponent, testCase)
            grid.embeddedBigViewHost = host
            verify(!grid.openEmbeddedBigView(null, {}), "no phone")
            compare(host.calls.length, 0)
            host.answer = false
            verify(!grid.openEmbeddedBigView(phone), "the host's answer")
            compare(host.calls.length, 1)
        }

        function test_embeddedBigViewContextOfTheGroup() {
            const phone = GridTest.addPhone(group, "E1")
            const host = createTemporaryObject(hostComponent, testCase)
            grid.embeddedBigViewHost = host
            grid.transferDialogHost = sourceCard
            // Sizes are kept per orientation: the orientation first.
            group.orientation = DeviceGroup.Landscape
            group.bigViewWidth = 420
            group.maxSizeBigView = 960
            group.maxFPSBigView = 45
            group.bitRateBigView = 6000000
            group.showControlButtons = false
            group.aspectRatio = 2.0

            verify(grid.openEmbeddedBigView(phone, { bigViewWidthOverride: 500, sourceView: sourceCard,
                                                     isFirstDevice: true }))
            let context = host.calls[0].context
            compare(host.calls[0].device, phone)
            compare(context.deviceGroupManager, manager)
            compare(context.controlGroup, group)
            compare(context.transferDialogHost, sourceCard)
            compare(context.aspectRatio, 2.0)
            compare(context.isLandscape, true)
            compare(context.landscapeValue, DeviceGroup.Landscape)
            compare(context.showControlButtons, false)
            // A width override counts only with the card's own layout.
            compare(context.bigViewWidth, 420)
            compare(context.bigMaxSize, 960)
            compare(context.bigMaxFps, 45)
            compare(context.bigBitRate, 6000000)
            compare(context.sourceView, sourceCard)
            compare(context.isFirstDevice, true)

            verify(grid.openEmbeddedBigView(phone, { useIndependentLayoutConfig: true, bigViewWidthOverride: 500,
                                                     bigMaxSizeOverride: 1600, bigMaxFpsOverride: 90,
                                                     bigBitRateOverride: 12000000 }))
            context = host.calls[1].context
            compare(context.bigViewWidth, 500)
            compare(context.bigMaxSize, 1600)
            compare(context.bigMaxFps, 90)
            compare(context.bigBitRate, 12000000)
            compare(context.sourceView, null)
            compare(context.isFirstDevice, false)

            // Stream overrides count without the card's own layout too.
            verify(grid.openEmbeddedBigView(phone, { bigMaxSizeOverride: 1024 }))
            compare(host.calls[2].context.bigMaxSize, 1024)
            compare(host.calls[2].context.bigViewWidth, 420)
        }

        function test_embeddedBigViewContextWithoutGroup() {
            const phone = GridTest.addPhone(group, "E2")
            const host = createTemporaryObject(hostComponent, testCase)
            const bare = createTemporaryObject(gridComponent, scene, { embeddedBigViewHost: host })
            verify(bare.openEmbeddedBigView(phone, { bigViewWidthOverride: 640 }))
            const context = host.calls[0].context
            compare(context.controlGroup, null)
            compare(context.deviceGroupManager, null)
            compare(context.showControlButtons, true)
            compare(context.isLandscape, false)
            compare(context.bigViewWidth, 300)
            compare(context.bigMaxSize, 1280)
            compare(context.bigMaxFps, 60)
            compare(context.bigBitRate, 8000000)
        }

        function test_orientation() {
            group.orientation = DeviceGroup.Portrait
            verify(!grid.isLandscape)
            grid.toggleOrientation()
            compare(group.orientation, DeviceGroup.Landscape)
            verify(grid.isLandscape)
            grid.toggleOrientation()
            compare(group.orientation, DeviceGroup.Portrait)
        }

        function test_fitWidthOnTheGroup() {
            GridTest.addPhone(group, "F1")
            group.layoutMode = DeviceGroup.ManualWidth
            group.cellWidth = 220
            const viewport = grid.deviceGridView.gridView.width
            verify(viewport > 0)
            grid.adjustCellWidthToViewport()
            const columns = Math.floor(viewport / 220)
            const extra = viewport - columns * 220 > 66 ? 1 : 0
            compare(group.cellWidth, Math.floor(viewport / (columns + extra)))
            compare(group.layoutMode, DeviceGroup.ManualWidth)
            verify(grid.fitWidthController.fitWidthApplied)

            // In auto columns the command only resets the controller.
            group.layoutMode = DeviceGroup.AutoColumns
            const before = group.cellWidth
            grid.adjustCellWidthToViewport()
            verify(!grid.fitWidthController.fitWidthApplied)
            compare(group.cellWidth, before)
            compare(group.layoutMode, DeviceGroup.AutoColumns)
            group.layoutMode = DeviceGroup.ManualWidth
        }

        function test_fitHeightOnTheGroup() {
            GridTest.addPhone(group, "H1")
            group.layoutMode = DeviceGroup.ManualWidth
            group.cellWidth = 240
            group.orientation = DeviceGroup.Portrait
            group.showControlButtons = true
            group.aspectRatio = 2.2
            const view = grid.deviceGridView.gridView
            grid.adjustAspectRatioToViewport()
            // Whole rows now fill the view's height, up to the rounding of a cell.
            const rows = view.height / view.cellHeight
            verify(Math.abs(rows - Math.round(rows)) * view.cellHeight < Math.round(rows) + 1,
                   "rows " + rows)
            verify(group.aspectRatio >= 1.0 && group.aspectRatio <= 3.0)
            verify(grid.fitHeightController.fitHeightApplied)
            // Another group selected makes the fit stale.
            manager.createDeviceGroup("Second")
            manager.setCurrentSelectedGroup(manager.deviceGroups[1])
            verify(!grid.fitHeightController.fitHeightApplied)
        }

        function test_toolbarConfiguredAndCalled() {
            let opened = null
            grid.openGroupSettings = function(target) { opened = target }
            grid.groupToolbarComponent = toolbarComponent
            const toolbar = grid.groupToolbar
            verify(toolbar)
            GridTest.addPhone(group, "T1")
            group.orientation = DeviceGroup.Portrait
            compare(toolbar.expanded, true)
            compare(toolbar.expandedHeight, 34)
            compare(toolbar.titleText, group.name)
            compare(toolbar.deviceCount, 1)
            compare(toolbar.controlsEnabled, true)
            compare(toolbar.orientationButtonText, "Landscape")
            verify(toolbar.showClearAllButton && toolbar.showShareDevicesAction && toolbar.showMacroProfileAction)
            compare(findChild(grid, "deviceGroupInfo").height, 34)

            toolbar.onToggleOrientation()
            compare(group.orientation, DeviceGroup.Landscape)
            compare(toolbar.orientationButtonText, "Portrait")
            toolbar.onSettings()
            compare(opened, group)
            // A window that no one supplied leaves its button without effect.
            toolbar.onAdbCommands()

            grid.groupToolbarExpanded = false
            compare(toolbar.expanded, false)
            compare(findChild(grid, "deviceGroupInfo").height, 0)
        }

        function test_shareIconPulsesWhileSharing() {
            const icon = findChild(grid, "shareIndicator")
            verify(icon)
            verify(!icon.visible)
            GridTest.setSharing(group, true)
            verify(grid.isSharing)
            verify(icon.visible)
            // Down to 0.2 over two seconds, back over one.
            tryVerify(function() { return icon.opacity < 0.9 }, 3 * GridTest.timeFactorMs)
            GridTest.setSharing(group, false)
            verify(!icon.visible)
            compare(icon.opacity, 1.0)
        }
    }
}
