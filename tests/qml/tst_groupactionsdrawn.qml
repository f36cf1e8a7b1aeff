import QtQuick
import QtTest
import Korvan
import KorvanTest

// Drawn under Xvfb: the expanded group toolbar with its Zizo menu open, and
// the scan dialog listing ready and unusable phones.
Rectangle {
    id: scene
    width: 1100
    height: 700
    color: Theme.surfaceApp

    Component {
        id: managerComponent
        DeviceGroupManager {}
    }

    Component {
        id: dialogComponent
        DeviceScanDialog {}
    }

    Component {
        id: toolbarComponent
        GroupToolbar {
            y: 10
            x: 10
            titleText: "Farm A"
            deviceCount: 6
            orientationButtonText: "Landscape"
            showClearAllButton: true
            showShareDevicesAction: true
            showAutomationProfileAction: true
            showRunAutomationAction: true
            showStopAutomationAction: true
            showMacroProfileAction: true
            showRunMacroAction: true
            showStopMacroAction: true
            hasAutomationProfileSelection: true
            automationProfileName: "Daily check-in"
        }
    }

    TestCase {
        id: testCase
        name: "GroupActionsDrawn"
        when: windowShown

        function limit(ms) {
            return ms * ScanTest.timeFactorMs / 1000
        }

        function test_toolbarWithItsZizoMenuOpen() {
            const toolbar = createTemporaryObject(toolbarComponent, scene)
            toolbar.expanded = true
            tryCompare(toolbar, "height", 34)
            const menu = findChild(toolbar, "automationMenu")
            mouseMove(menu, 12, 12)
            tryCompare(menu, "popupVisible", true)
            waitForRendering(scene)
            verify(ScanTest.saveWindow(scene, "i36-group-toolbar.png"))
        }

        function test_scanDialogWithReadyAndIssueRows() {
            ScanTest.answerDevices("R58M device usb:1-1 product:a52q transport_id:3\n"
                                   + "192.168.1.20:5555 device product:terror model:error\n"
                                   + "ABC unauthorized usb:1-2\n"
                                   + "DEF offline\n")
            const manager = createTemporaryObject(managerComponent, testCase)
            const dialog = createTemporaryObject(dialogComponent, scene, { deviceGroupManager: manager })
            dialog.open()
            tryCompare(dialog, "opened", true)
            tryVerify(function() { return manager.availableDeviceInfos.length === 2 }, limit(15000))
            dialog.toggleDevice(manager.availableDeviceInfos[0])
            waitForRendering(dialog.contentItem)
            verify(ScanTest.saveWindow(scene, "i36-scan-dialog.png"))
            dialog.close()
            ScanTest.settle()
        }
    }
}
