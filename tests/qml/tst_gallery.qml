import QtQuick
import QtTest
import Korvan
import KorvanTest

// Loads every control in every style and saves a screenshot per appearance
// into the build tree (gallery-dark.png, gallery-light.png).
TestCase {
    id: testCase
    name: "Gallery"
    width: 1400
    height: 980
    visible: true
    when: windowShown

    Component { id: galleryComponent; Gallery { } }

    function test_screenshots_data() {
        return [{ tag: "dark", mode: "dark" }, { tag: "light", mode: "light" }]
    }

    function test_screenshots(data) {
        ColorManager.setAppearanceMode(data.mode)
        const gallery = createTemporaryObject(galleryComponent, testCase)
        verify(gallery)
        gallery.alert.open()
        gallery.secondaryPopup.open()
        gallery.openMenu.openPopup()
        tryCompare(gallery.alert, "opened", true)
        tryCompare(gallery.secondaryPopup, "opened", true)
        tryCompare(gallery.openMenu, "popupVisible", true)
        wait(300)
        waitForRendering(gallery)
        const image = grabImage(testCase.Window.window.contentItem)
        const path = TestSupport.outputDir + "/gallery-" + data.mode + ".png"
        image.save(path)
        verify(TestSupport.fileExists(path), path)
        // The window background is the theme's app surface, not a default white or black.
        const corner = image.pixel(2, 2)
        verify(Math.abs(corner.r - Theme.surfaceApp.r) < 0.02, "background " + corner)
        gallery.openMenu.closePopup()
        gallery.alert.close()
        gallery.secondaryPopup.close()
    }
}
