import QtQuick
import QtTest
import Korvan

// Needs a real scene graph: the tint is a shader effect.
TestCase {
    id: testCase
    name: "TintedIcon"
    width: 300
    height: 200
    visible: true
    when: windowShown

    // Grabs read the window, so the icon stands on a black ground.
    Rectangle { anchors.fill: parent; color: "#000000" }

    Component {
        id: iconComponent
        TintedIcon { x: 20; y: 20; size: 32; source: "qrc:/Korvan/src/icons/question.svg"; color: "#FF0000" }
    }

    function near(value, expected, tolerance) {
        return Math.abs(value - expected) <= tolerance
    }

    function grab(icon) {
        waitForRendering(icon)
        return grabImage(icon)
    }

    function test_size_and_source_size() {
        const icon = createTemporaryObject(iconComponent, testCase, { size: 15.6 })
        compare(icon.width, 15.6)
        compare(icon.height, 15.6)
        compare(icon.implicitWidth, 15.6)
        const mask = findChild(icon, "iconMask")
        compare(mask.sourceSize.width, 15)
        compare(mask.sourceSize.height, 15)
        icon.size = 24
        compare(mask.sourceSize.width, 24)
    }

    function test_drawn_in_tint_colour() {
        const icon = createTemporaryObject(iconComponent, testCase)
        const image = grab(icon)
        // Inside the disc, away from the question mark: the tint, never the file's black.
        const inside = image.pixel(5, 16)
        verify(near(inside.r, 1, 0.02) && near(inside.g, 0, 0.02) && near(inside.b, 0, 0.02), "inside " + inside)
        // Outside the disc: nothing but the ground.
        compare(image.pixel(0, 0).r, 0)
        icon.color = "#0000FF"
        const recoloured = grab(icon).pixel(5, 16)
        verify(near(recoloured.b, 1, 0.02) && near(recoloured.r, 0, 0.02), "recoloured " + recoloured)
    }

    function test_translucent_colour() {
        const icon = createTemporaryObject(iconComponent, testCase, { color: Qt.rgba(1, 0, 0, 0.5) })
        const pixel = grab(icon).pixel(5, 16)
        verify(near(pixel.r, 0.5, 0.03), "half red " + pixel.r)
    }

    function test_empty_or_missing_source_draws_nothing_data() {
        return [{ tag: "empty", source: "" }, { tag: "missing", source: "qrc:/Korvan/src/icons/missing.svg" }]
    }

    function test_empty_or_missing_source_draws_nothing(data) {
        if (data.source !== "")
            ignoreWarning(new RegExp("missing.svg"))
        const icon = createTemporaryObject(iconComponent, testCase, { source: data.source })
        compare(icon.width, 32)
        const image = grab(icon)
        for (const p of [[5, 16], [16, 16], [16, 4]])
            compare(image.pixel(p[0], p[1]).r, 0)
    }

    function test_wide_image_is_fitted_and_centred() {
        const icon = createTemporaryObject(iconComponent, testCase, { source: Qt.resolvedUrl("data/wide.svg") })
        const image = grab(icon)
        compare(image.pixel(16, 2).r, 0)
        compare(image.pixel(16, 29).r, 0)
        verify(image.pixel(1, 16).r > 0.9)
        verify(image.pixel(30, 16).r > 0.9)
        // The file's green never shows.
        compare(image.pixel(16, 16).g, 0)
    }

    function test_rotation_keeps_place() {
        const icon = createTemporaryObject(iconComponent, testCase, { rotation: 90 })
        compare(icon.x, 20)
        compare(icon.y, 20)
        compare(icon.transformOrigin, Item.Center)
    }
}
