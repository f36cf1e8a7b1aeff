import QtQuick
import QtTest
import Korvan
import KorvanTest

// The drawer beside the selected group's grid in a real window: two phones
// mirror the stand-in's solid pictures, two wait to be started. The window
// is saved as devicegrid.png beside the test for the eye.
Rectangle {
    id: scene
    width: 1240
    height: 760
    color: Theme.surfaceApp

    DeviceGroupManager {
        id: manager
    }

    DeviceList {
        id: drawer
        x: 0
        y: 0
        width: 280
        height: scene.height
        deviceGroupManager: manager
    }

    PhoneScreenGrid {
        id: grid
        x: drawer.width
        width: scene.width - drawer.width
        height: scene.height
        deviceGroupManager: manager
        groupToolbarExpanded: true
    }

    TestCase {
        id: testCase
        name: "DeviceGridDrawn"
        when: windowShown

        function cardAt(row) {
            const cell = grid.deviceGridView.gridView.itemAtIndex(row)
            return cell ? cell.card : null
        }

        function test_drawerBesideMirroredCards() {
            const group = manager.currentSelectedGroup
            group.layoutMode = DeviceGroup.ManualWidth
            group.cellWidth = 230
            group.aspectRatio = 2.0
            manager.createDeviceGroup("Bench B")
            const phones = [GridTest.addPhone(group, GridTest.solidSerial(0)),
                            GridTest.addPhone(group, GridTest.solidSerial(1)),
                            GridTest.addPhone(group, "R58M003"),
                            GridTest.addPhone(manager.deviceGroups[1], "192.168.1.20:5555")]
            phones[2].setNickName("Spare")
            tryVerify(function() { return cardAt(0) && cardAt(1) && cardAt(2) }, 5 * GridTest.timeFactorMs)
            phones[0].startScrcpySession()
            phones[1].startScrcpySession()
            tryVerify(function() { return cardAt(0).hasVideoFrame && cardAt(1).hasVideoFrame },
                      20 * GridTest.timeFactorMs, "both phones mirror")
            drawer.clickDevice(group, phones[1], Qt.NoModifier)

            // Each card shows its own phone's colour at the centre of its picture.
            const shows = function() {
                const image = grabImage(scene)
                for (let row = 0; row < 2; ++row) {
                    const renderer = findChild(cardAt(row), "videoRenderer")
                    const at = renderer.mapToItem(scene, renderer.width / 2, renderer.height / 2)
                    if (GridTest.colourDistance(image.pixel(at.x, at.y), GridTest.solidColour(row)) > 10)
                        return false
                }
                return true
            }
            tryVerify(shows, 5 * GridTest.timeFactorMs, "both colours drawn")
            grabImage(scene).save(GridTest.outputDir + "/devicegrid.png")

            phones[0].stopScrcpySession()
            phones[1].stopScrcpySession()
            tryVerify(function() { return !phones[0].running && !phones[1].running }, 10 * GridTest.timeFactorMs)
        }

        // The grid's swap lets pictures of the two cards fly across before
        // the phones change places.
        function test_swapFliesOver() {
            manager.createDeviceGroup("Swap")
            const group = manager.deviceGroups[manager.deviceGroups.length - 1]
            manager.setCurrentSelectedGroup(group)
            const phones = [GridTest.addPhone(group, "SW001"), GridTest.addPhone(group, "SW002")]
            tryVerify(function() { return cardAt(0) && cardAt(1) }, 5 * GridTest.timeFactorMs)
            let sawFlight = false
            const overlay = grid.swapPreviewOverlay
            const watch = function() { if (overlay.running) sawFlight = true }
            overlay.runningChanged.connect(watch)
            verify(cardAt(0).swapHandler(0, 1))
            tryVerify(function() { return GridTest.serials(group).join() === "SW002,SW001" }, 5 * GridTest.timeFactorMs)
            verify(sawFlight, "the pictures flew")
            overlay.runningChanged.disconnect(watch)
            tryCompare(overlay, "running", false)
        }
    }
}
