import QtQuick
import QtTest
import Korvan
import KorvanTest

// One phone of a pinned group of 200 carried from the first position to
// the last, one position a step, as a drag of its card does: every step
// moves the row, which the matrix follows, and saves the groups file on the
// interface thread. Prints the saves per second and the time of a step. Not part of the test command; run by hand in the
// build root, under Xvfb:
//   xvfb-run -a build/fake-phone-tree/bin/tst_devicegrid -input bench/multigroup_drag.qml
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
            let saves = 0
            group.settingsChanged.connect(function() { ++saves })
            // Each step of a drag is one move of the phone in the group, which
            // the group manager saves, and the matrix follows.
            const stepTimes = []
            const started = Date.now()
            for (let step = 0; step < 199; ++step) {
                const before = Date.now()
                verify(group.moveDevice(step, step + 1))
                stepTimes.push(Date.now() - before)
            }
            const elapsed = Date.now() - started
            stepTimes.sort(function(a, b) { return a - b })
            const sum = stepTimes.reduce(function(a, b) { return a + b }, 0)
            console.log("multi-group drag over 200 phones:", saves, "saves in", elapsed, "ms =",
                        (saves * 1000 / Math.max(1, elapsed)).toFixed(1), "saves/s; interface-thread time per step:",
                        "mean", (sum / stepTimes.length).toFixed(2), "ms, median", stepTimes[Math.floor(stepTimes.length / 2)],
                        "ms, 95th", stepTimes[Math.floor(stepTimes.length * 0.95)], "ms, max", stepTimes[stepTimes.length - 1], "ms")
            compare(group.devicesForRepeater[199].adbConnectionSerial, "BENCH000")
        }
    }
}
