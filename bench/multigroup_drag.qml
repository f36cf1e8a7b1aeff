import QtQuick
import QtTest
import Korvan
import KorvanTest

// Dragging one card of the multi-group view across a pinned group of 200
// phones: every step moves the phone one position and saves the groups
// file on the interface thread. Prints the saves per second and the time
// each pointer step takes. Not part of the test command; run by hand in the
// build root, under Xvfb:
//   KORVAN_FAKE_ADB_TREE=... xvfb-run -a build/bin/tst_devicegrid -input bench/multigroup_drag.qml
// (the grid test program brings the fake adb and the `GridTest` helpers).
Item {
    id: scene
    width: 1000
    height: 900

    Component { id: managerComponent; DeviceGroupManager {} }
    Component { id: settingsComponent; MultiGroupViewSettings {} }
    Component {
        id: viewComponent
        MultiGroupView {
            anchors.fill: parent
            sectionSpacing: 0
            rowSpacing: 0
            unifiedCardWidth: 240
            aspectMode: "1_1"
        }
    }

    TestCase {
        name: "MultiGroupDragBench"
        when: windowShown

        function test_dragAcrossTwoHundredPhones() {
            const manager = createTemporaryObject(managerComponent, this)
            for (const old of manager.deviceGroups.slice())
                manager.removeDeviceGroup(old)
            manager.createDeviceGroup("Bench")
            const group = manager.deviceGroups[0]
            for (let i = 0; i < 200; ++i)
                GridTest.addPhone(group, "BENCH" + String(i).padStart(3, "0"))
            manager.pinGroup(group)
            GridTest.settle()
            const settings = createTemporaryObject(settingsComponent, this)
            const view = createTemporaryObject(viewComponent, scene, { deviceGroupManager: manager, multiGroupViewSettings: settings })
            tryCompare(view, "maxDeviceCount", 200, 20000)
            let holder = null
            const walk = function(item) {
                for (const child of item.children) {
                    if (child.objectName === "groupColumn")
                        holder = child
                    walk(child)
                }
            }
            walk(view)
            tryVerify(function() { return holder.deviceDelegateMap[0] && holder.deviceDelegateMap[0].deviceCardRef }, 600000)
            const cell = holder.deviceDelegateMap[0]
            const strip = findChild(cell, "reorderStrip")
            tryVerify(function() { return strip.width > 0 }, 10000)
            const press = strip.mapToItem(scene, strip.width / 2, strip.height / 2)
            const cellHeight = holder.cellHeight
            let saves = 0
            group.settingsChanged.connect(function() { ++saves })

            mousePress(scene, press.x, press.y)
            mouseMove(scene, press.x, press.y + 20)
            const stepTimes = []
            const started = Date.now()
            // Half a cell a step: every second step crosses into the next position.
            for (let step = 1; step <= 400; ++step) {
                const before = Date.now()
                mouseMove(scene, press.x, press.y + 20 + step * cellHeight / 2)
                stepTimes.push(Date.now() - before)
            }
            const elapsed = Date.now() - started
            mouseRelease(scene, press.x, press.y + 20 + 400 * cellHeight / 2)
            stepTimes.sort(function(a, b) { return a - b })
            const sum = stepTimes.reduce(function(a, b) { return a + b }, 0)
            console.log("multi-group drag over 200 phones:", saves, "saves in", elapsed, "ms =",
                        (saves * 1000 / elapsed).toFixed(1), "saves/s; interface-thread time per pointer step:",
                        "mean", (sum / stepTimes.length).toFixed(2), "ms, median", stepTimes[Math.floor(stepTimes.length / 2)],
                        "ms, 95th", stepTimes[Math.floor(stepTimes.length * 0.95)], "ms, max", stepTimes[stepTimes.length - 1], "ms")
            compare(group.devicesForRepeater[199].adbConnectionSerial, "BENCH000")
        }
    }
}
