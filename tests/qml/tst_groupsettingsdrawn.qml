import QtQuick
import QtTest
import Korvan
import KorvanTest

// The group settings window's pages for a local and a shared group, and the
// multi-group settings dialog, drawn in real windows: each picture is saved
// beside the test and checked for the page it should show.
Item {
    id: scene
    width: 1000
    height: 700

    Component {
        id: managerComponent
        DeviceGroupManager {}
    }

    Component {
        id: dialogComponent
        GroupSettingsDialog {}
    }

    Component {
        id: sharedGroupComponent
        SharedGroupSettingsDouble {}
    }

    Component {
        id: selectionComponent
        QtObject { property var currentSelectedGroup: null }
    }

    Component {
        id: multiGroupComponent
        MultiGroupSettingsDialog {
            smallMaxSize: 1600
            smallMaxFps: 60
            smallBitRate: 12000000
            bigBitRate: 10000000
        }
    }

    TestCase {
        id: testCase
        name: "GroupSettingsDrawn"
        when: windowShown

        function sameColour(a, b) {
            return Math.abs(a.r - b.r) < 0.03 && Math.abs(a.g - b.g) < 0.03 && Math.abs(a.b - b.b) < 0.03
        }

        // Saves the picture and checks that the title of the page in front
        // is drawn in the accent colour where the page puts it.
        function shoot(window, name, titleItem) {
            waitForRendering(window.contentItem)
            const image = grabImage(window.contentItem)
            const path = SettingsTest.outputDir + "/" + name + ".png"
            image.save(path)
            compare([image.width, image.height], [window.width, window.height])
            if (titleItem) {
                const at = titleItem.mapToItem(window.contentItem, 0, 0)
                let accent = 0
                for (let x = at.x; x < at.x + titleItem.width; ++x) {
                    for (let y = at.y; y < at.y + titleItem.height; ++y) {
                        if (sameColour(image.pixel(x, y), Theme.accentPrimary))
                            ++accent
                    }
                }
                verify(accent > 20, name + ": " + accent + " accent pixels in the title")
            }
        }

        function test_groupWindowPages_data() {
            return [
                { tag: "local", remote: false, prefix: "i61-group-local" },
                { tag: "shared", remote: true, prefix: "i61-group-shared" }
            ]
        }

        function test_groupWindowPages(data) {
            let selection
            if (data.remote) {
                selection = createTemporaryObject(selectionComponent, testCase, {
                    currentSelectedGroup: createTemporaryObject(sharedGroupComponent, testCase) })
            } else {
                selection = createTemporaryObject(managerComponent, testCase)
                for (const old of selection.deviceGroups.slice())
                    selection.removeDeviceGroup(old)
                selection.createDeviceGroup("Drawn")
                selection.setCurrentSelectedGroup(selection.deviceGroups[0])
                selection.currentSelectedGroup.aspectRatio = 1.7
                selection.currentSelectedGroup.bitRate = 2500000
            }
            const dialog = createTemporaryObject(dialogComponent, testCase, {
                deviceGroupManager: selection, isRemote: data.remote })
            dialog.open()
            tryCompare(dialog, "visible", true)
            const pages = [["general", "generalPage"], ["small", "smallWindowPage"], ["big", "bigWindowPage"]]
            for (let k = 0; k < pages.length; ++k) {
                dialog.selectedSettingsSection = k
                const page = findChild(dialog.contentItem, pages[k][1])
                verify(page.visible)
                // The page's first row is its title.
                shoot(dialog, data.prefix + "-" + pages[k][0], page.children[0].children[0])
            }
            dialog.close()
        }

        function test_multiGroupDialog() {
            const dialog = createTemporaryObject(multiGroupComponent, testCase)
            dialog.open()
            tryCompare(dialog, "opened", true)
            const title = findChild(dialog.contentItem, "titleSection")
            verify(title)
            shoot(testCase.Window.window, "i61-multigroup", title.children[0])
            dialog.close()
        }
    }
}
