import QtQuick
import QtTest
import Korvan
import KorvanTest

// The feature-tour registry and the tour "deviceBasicsV1" over real controls.
TestCase {
    id: testCase
    name: "FeatureTour"
    width: 900
    height: 600
    visible: true
    when: windowShown

    Component { id: itemComponent; Rectangle { width: 40; height: 20; color: "steelblue" } }
    Component { id: anchorComponent; FeatureTourAnchor { } }
    Component { id: tourComponent; FeatureTourOverlay { anchors.fill: parent } }

    function cleanup() {
        for (const key of ["k", "group.startMirroring", "group.settings", "device.fullScreen", "device.bigScreen"]) {
            for (const item of FeatureTourTargets.targetsFor(key))
                FeatureTourTargets.unregisterTarget(key, item)
        }
        AppConfig.setAppSetting("featureTour/deviceBasicsV1", "false")
    }

    function test_key_constants() {
        const expected = {
            deviceGroupControl: "device.groupControl", deviceStartMirroring: "device.startMirroring",
            deviceBigScreen: "device.bigScreen", deviceFullScreen: "device.fullScreen",
            deviceControlButtons: "device.controlButtons", deviceRotateScreen: "device.rotateScreen",
            groupStartMirroring: "group.startMirroring", groupStopMirroring: "group.stopMirroring",
            groupOrientation: "group.orientation", groupSettings: "group.settings"
        }
        for (const name in expected)
            compare(FeatureTourTargets[name], expected[name], name)
    }

    function test_register_rules_data() {
        return [
            { tag: "empty key ignored", key: "", twice: false, expected: 0 },
            { tag: "missing item ignored", key: "k", noItem: true, twice: false, expected: 0 },
            { tag: "registered once", key: "k", twice: false, expected: 1 },
            { tag: "twice has no effect", key: "k", twice: true, expected: 1 }
        ]
    }

    function test_register_rules(data) {
        const item = data.noItem ? null : createTemporaryObject(itemComponent, testCase)
        FeatureTourTargets.registerTarget(data.key, item)
        if (data.twice)
            FeatureTourTargets.registerTarget(data.key, item)
        compare(FeatureTourTargets.targetsFor(data.key).length, data.expected)
        FeatureTourTargets.unregisterTarget(data.key, item)
        compare(FeatureTourTargets.targetsFor(data.key).length, 0)
    }

    function test_visible_target_is_the_shown_one() {
        const hidden = createTemporaryObject(itemComponent, testCase, { visible: false })
        const shown = createTemporaryObject(itemComponent, testCase, { x: 100 })
        FeatureTourTargets.registerTarget("k", hidden)
        FeatureTourTargets.registerTarget("k", shown)
        compare(FeatureTourTargets.targetsFor("k").length, 2)
        compare(FeatureTourTargets.visibleTargetFor("k"), shown)
        shown.visible = false
        compare(FeatureTourTargets.visibleTargetFor("k"), null)
        compare(FeatureTourTargets.visibleTargetFor("nothing"), null)
    }

    function test_anchor_registers_its_parent_while_it_lives() {
        const control = createTemporaryObject(itemComponent, testCase)
        const anchor = anchorComponent.createObject(control, { targetKey: "group.settings" })
        compare(FeatureTourTargets.targetsFor("group.settings").length, 1)
        compare(FeatureTourTargets.targetsFor("group.settings")[0], control)
        compare(anchor.width, 0)
        anchor.destroy()
        tryVerify(function() { return FeatureTourTargets.targetsFor("group.settings").length === 0 })
    }

    function test_tour_steps_skip_missing_targets_and_store_completion() {
        const start = createTemporaryObject(itemComponent, testCase, { x: 40, y: 60, width: 120, height: 30 })
        const full = createTemporaryObject(itemComponent, testCase, { x: 500, y: 300, width: 30, height: 30 })
        anchorComponent.createObject(start, { targetKey: FeatureTourTargets.groupStartMirroring })
        anchorComponent.createObject(full, { targetKey: FeatureTourTargets.deviceFullScreen })
        const tour = createTemporaryObject(tourComponent, testCase)
        verify(!tour.isDone())
        verify(tour.start())
        compare(tour.currentTarget, start)
        verify(!tour.hasPrevious)
        verify(tour.hasNext)
        waitForRendering(tour)
        const highlight = findChild(tour, "tourHighlight")
        compare(highlight.x, 36)
        compare(highlight.width, 128)
        const image = grabImage(testCase.Window.window.contentItem)
        image.save(TestSupport.outputDir + "/feature-tour-step.png")
        // Next passes over every step whose control is not shown.
        mouseClick(findChild(tour, "tourNextButton"))
        compare(tour.currentTarget, full)
        compare(findChild(tour, "tourTitle").text, "Full Screen")
        mouseClick(findChild(tour, "tourBackButton"))
        compare(tour.currentTarget, start)
        mouseClick(findChild(tour, "tourNextButton"))
        mouseClick(findChild(tour, "tourNextButton"))
        verify(!tour.running)
        compare(AppConfig.getAppSetting("featureTour/deviceBasicsV1", ""), "true")
    }

    function test_skip_stores_completion_and_nothing_to_show() {
        const tour = createTemporaryObject(tourComponent, testCase)
        verify(!tour.start(), "no control shown")
        const start = createTemporaryObject(itemComponent, testCase, { x: 40, y: 60 })
        anchorComponent.createObject(start, { targetKey: FeatureTourTargets.groupStartMirroring })
        verify(tour.start())
        mouseClick(findChild(tour, "tourSkipButton"))
        verify(!tour.running)
        verify(tour.isDone())
    }
}
