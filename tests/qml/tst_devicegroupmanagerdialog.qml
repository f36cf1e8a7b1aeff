import QtQuick
import QtTest
import Korvan
import KorvanTest
import "qrc:/Korvan/GroupManagerRules.js" as Rules

// The group manager dialog on a real group manager whose groups file lives in
// the test's data root: names checked before they reach the manager, rows
// kept while the user drags, rows moved by mouse drags on the real list,
// automatic scrolling, and the order handed to the manager at the drop.
Item {
    id: scene
    width: 800
    height: 700

    Component {
        id: managerComponent
        DeviceGroupManager {}
    }

    Component {
        id: dialogComponent
        DeviceGroupManagerDialog {}
    }

    Component {
        id: groupDoubleComponent
        QtObject {
            property string name: ""
        }
    }

    // A manager that records its moves and refuses the ones it is told to.
    Component {
        id: managerDoubleComponent
        QtObject {
            property var deviceGroups: []
            property var refused: []
            property var moves: []
            // Assigning the list is the change signal the dialog follows.
            function moveGroup(from, to) {
                moves = moves.concat([[from, to]])
                if (refused.some(function(move) { return move[0] === from && move[1] === to }))
                    return false
                const order = deviceGroups.slice()
                const group = order.splice(from, 1)[0]
                order.splice(to, 0, group)
                deviceGroups = order
                return true
            }
        }
    }

    TestCase {
        id: testCase
        name: "DeviceGroupManagerDialog"
        when: windowShown

        property var manager: null
        property var dialog: null
        property var contentYs: []

        // The scroll position after each tick of the automatic scrolling; the
        // list itself may shift it by a fraction of a pixel when rows move.
        Connections {
            target: testCase.dialog ? testCase.dialog.dragAutoScrollTimer : null
            function onTriggered() {
                testCase.contentYs = testCase.contentYs.concat([testCase.dialog.groupListView.contentY])
            }
        }

        // A manager holding exactly these groups, in this order.
        function makeManager(names) {
            manager = createTemporaryObject(managerComponent, testCase)
            // The groups file of the data root outlives each test.
            while (manager.deviceGroups.length > 1)
                manager.removeDeviceGroup(manager.deviceGroups[1])
            manager.deviceGroups[0].renameTo(names[0])
            for (let i = 1; i < names.length; ++i)
                manager.createDeviceGroup(names[i])
            return manager
        }

        function openDialog(groupManager) {
            dialog = createTemporaryObject(dialogComponent, scene, { deviceGroupManager: groupManager })
            dialog.open()
            tryCompare(dialog, "opened", true)
            waitForRendering(dialog.contentItem)
            return dialog
        }

        function cleanup() {
            if (dialog)
                dialog.close()
            dialog = null
            manager = null
            contentYs = []
        }

        function collect(item, name, found) {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.objectName === name)
                    found.push(child)
                collect(child, name, found)
            }
            return found
        }

        function named(item, name) {
            const found = collect(item, name, [])
            return found.length > 0 ? found[0] : null
        }

        function managerNames() {
            const names = []
            for (let i = 0; i < manager.deviceGroups.length; ++i)
                names.push(manager.deviceGroups[i].name)
            return names
        }

        function rowNames() {
            const names = []
            for (let i = 0; i < dialog.groupVisualModel.count; ++i)
                names.push(dialog.groupVisualModel.get(i).groupName)
            return names
        }

        function rowAt(place) { return dialog.groupListView.itemAtIndex(place) }

        function clickNamed(popup, name) {
            const button = named(popup.contentItem, name)
            verify(button, name)
            // The footer row places its buttons when it is polished.
            waitForItemPolished(button.parent)
            mouseClick(button)
        }

        // ---- Names

        function test_newGroupNames_data() {
            return [
                { tag: "blanks around the name are cut", existing: ["Default"], typed: "  Alpha  ",
                  created: "Alpha", error: "" },
                { tag: "letter case makes another name", existing: ["Alpha"], typed: "alpha",
                  created: "alpha", error: "" },
                { tag: "an equal name after trimming", existing: ["Alpha"], typed: "Alpha ",
                  created: "", error: "Group name already exists" }
            ]
        }

        function test_newGroupNames(data) {
            makeManager(data.existing)
            openDialog(manager)
            mouseClick(named(dialog.contentItem, "newGroupButton"))
            tryCompare(dialog.newGroupDialog, "opened", true)
            compare(dialog.newGroupNameField.text, "")
            dialog.newGroupNameField.text = data.typed
            clickNamed(dialog.newGroupDialog, "newGroupCreateButton")
            if (data.error === "") {
                compare(managerNames(), data.existing.concat([data.created]))
                tryCompare(dialog.newGroupDialog, "visible", false)
                verify(!dialog.errorDialog.visible)
                // The new group shows as the last row.
                compare(rowNames(), data.existing.concat([data.created]))
                return
            }
            compare(managerNames(), data.existing)
            tryCompare(dialog.errorDialog, "opened", true)
            compare(dialog.errorDialog.text, data.error)
            verify(dialog.errorDialog.z > dialog.newGroupDialog.z)
            verify(dialog.newGroupDialog.visible)
            compare(dialog.newGroupNameField.text, data.typed)
            clickNamed(dialog.errorDialog, "errorOkButton")
            tryCompare(dialog.errorDialog, "visible", false)
            verify(dialog.newGroupDialog.visible)
        }

        function test_createNeedsTextAndEnterSubmits() {
            makeManager(["Default"])
            openDialog(manager)
            dialog.openNewGroupDialog()
            const create = named(dialog.newGroupDialog.contentItem, "newGroupCreateButton")
            verify(!create.enabled)
            dialog.newGroupNameField.text = "   "
            verify(!create.enabled)
            // Return on blanks does nothing: the popup stays, nothing is made.
            keyClick(Qt.Key_Return)
            verify(dialog.newGroupDialog.visible)
            verify(!dialog.errorDialog.visible)
            compare(managerNames(), ["Default"])
            dialog.newGroupNameField.text = "Bench"
            verify(create.enabled)
            keyClick(Qt.Key_Return)
            compare(managerNames(), ["Default", "Bench"])
            tryCompare(dialog.newGroupDialog, "visible", false)
        }

        function test_renames_data() {
            return [
                { tag: "own name with blanks", edited: 0, typed: "  Alpha ", names: ["Alpha", "Beta"],
                  changes: 0, error: "" },
                { tag: "a new name, trimmed", edited: 0, typed: " Gamma ", names: ["Gamma", "Beta"],
                  changes: 1, error: "" },
                { tag: "only the letter case differs", edited: 1, typed: "alpha", names: ["Alpha", "alpha"],
                  changes: 1, error: "" },
                { tag: "another group's name", edited: 0, typed: "Beta", names: ["Alpha", "Beta"],
                  changes: 0, error: "Group name already exists" },
                { tag: "blanks only", edited: 1, typed: "   ", names: ["Alpha", "Beta"],
                  changes: 0, error: "Group name cannot be empty" }
            ]
        }

        function test_renames(data) {
            makeManager(["Alpha", "Beta"])
            openDialog(manager)
            const group = manager.deviceGroups[data.edited]
            const renamed = createTemporaryObject(signalSpyComponent, testCase, { target: group, signalName: "nameChanged" })
            mouseClick(named(rowAt(data.edited), "editButton"))
            tryCompare(dialog.editGroupDialog, "opened", true)
            compare(dialog.editGroupDialog.currentGroup, group)
            compare(dialog.editGroupNameField.text, rowNames()[data.edited])
            dialog.editGroupNameField.text = data.typed
            // "Save" stays disabled on blanks; the check behind it still holds.
            if (data.typed.trim() === "")
                verify(!named(dialog.editGroupDialog.contentItem, "editGroupSaveButton").enabled)
            dialog.renameGroupFromField()
            compare(managerNames(), data.names)
            if (data.error === "") {
                tryCompare(dialog.editGroupDialog, "visible", false)
                verify(!dialog.errorDialog.visible)
                compare(renamed.count, data.changes)
                compare(rowNames(), data.names)
                return
            }
            compare(renamed.count, data.changes)
            tryCompare(dialog.errorDialog, "opened", true)
            compare(dialog.errorDialog.text, data.error)
            verify(dialog.editGroupDialog.visible)
            compare(dialog.editGroupNameField.text, data.typed)
        }

        Component {
            id: signalSpyComponent
            SignalSpy {}
        }

        function test_deleteKeepsTheLastGroup() {
            makeManager(["Alpha", "Beta", "Gamma"])
            openDialog(manager)
            for (let place = 0; place < 3; ++place)
                verify(named(rowAt(place), "deleteButton").enabled)

            mouseClick(named(rowAt(1), "deleteButton"))
            tryCompare(dialog.deleteConfirmDialog, "opened", true)
            compare(named(dialog.deleteConfirmDialog.contentItem, "deleteConfirmText").text,
                    "Are you sure you want to delete group \"Beta\"?")
            clickNamed(dialog.deleteConfirmDialog, "deleteCancelButton")
            tryCompare(dialog.deleteConfirmDialog, "visible", false)
            compare(managerNames(), ["Alpha", "Beta", "Gamma"])

            for (const name of ["Beta", "Alpha"]) {
                const place = rowNames().indexOf(name)
                mouseClick(named(rowAt(place), "deleteButton"))
                tryCompare(dialog.deleteConfirmDialog, "opened", true)
                clickNamed(dialog.deleteConfirmDialog, "deleteConfirmButton")
                tryCompare(dialog.deleteConfirmDialog, "visible", false)
            }
            compare(managerNames(), ["Gamma"])
            compare(rowNames(), ["Gamma"])
            tryVerify(function() { return rowAt(0) && !named(rowAt(0), "deleteButton").enabled })
        }

        function test_rowsFollowChangesMadeElsewhere() {
            makeManager(["Alpha", "Beta"])
            openDialog(manager)
            manager.createDeviceGroup("Gamma")
            compare(rowNames(), ["Alpha", "Beta", "Gamma"])
            manager.deviceGroups[1].renameTo("Bravo")
            compare(rowNames(), ["Alpha", "Bravo", "Gamma"])
            verify(manager.moveGroup(2, 0))
            compare(rowNames(), ["Gamma", "Alpha", "Bravo"])
            tryVerify(function() {
                const label = rowAt(0) ? named(rowAt(0), "groupNameText") : null
                return label && label.text === "Gamma"
            })
        }

        function test_withoutManager() {
            openDialog(null)
            compare(dialog.groupListView.count, 0)
            verify(named(dialog.contentItem, "emptyText").visible)
            compare(named(dialog.contentItem, "emptyText").text, "No device groups")
            dialog.openNewGroupDialog()
            dialog.newGroupNameField.text = "Alpha"
            dialog.createGroupFromField()
            tryCompare(dialog.newGroupDialog, "visible", false)
            verify(!dialog.errorDialog.visible)
        }

        // ---- Dragging

        // Presses the row's grip; positions are then given in list coordinates.
        function pressGrip(place) {
            const row = rowAt(place)
            const grip = named(row, "dragZone")
            const start = grip.mapToItem(dialog.groupListView, grip.width / 2, grip.height / 2)
            mousePress(dialog.groupListView, start.x, start.y)
            return start
        }

        function dragTo(start, translation) {
            mouseMove(dialog.groupListView, start.x, start.y + translation, -1, Qt.LeftButton)
        }

        function drop(start, translation) {
            mouseRelease(dialog.groupListView, start.x, start.y + translation)
        }

        function cardTopInContent(row) {
            const holder = named(row, "rowCardHolder")
            return holder.mapToItem(dialog.groupListView.contentItem, 0, 0).y
        }

        function test_crossingLines_data() {
            return [
                { tag: "second of three up past 33", count: 3, place: 1, before: -41, after: -42, target: 0 },
                { tag: "first of three down past 74", count: 3, place: 0, before: 52, after: 53, target: 1 },
                { tag: "second of two up past 33", count: 2, place: 1, before: -41, after: -42, target: 0 },
                { tag: "first of two down past 63", count: 2, place: 0, before: 41, after: 42, target: 1 },
                { tag: "second of four down past 126", count: 4, place: 1, before: 52, after: 53, target: 2 }
            ]
        }

        function test_crossingLines(data) {
            const names = ["A", "B", "C", "D"].slice(0, data.count)
            makeManager(names)
            openDialog(manager)
            const row = rowAt(data.place)
            const group = row.groupObject
            const startY = row.y
            const start = pressGrip(data.place)
            dragTo(start, data.before)
            verify(dialog.groupReordering)
            verify(row.dragActive)
            verify(!dialog.groupListView.interactive)
            compare(dialog.findVisualIndex(group), data.place)
            dragTo(start, data.after)
            compare(dialog.findVisualIndex(group), data.target)
            compare(row.dragModelIndex, data.target)
            // The card stays under the pointer while the row slides to its slot.
            compare(cardTopInContent(row), startY + data.after)
            tryCompare(row, "y", data.target * 52)
            compare(cardTopInContent(row), startY + data.after)
            // The manager hears of it only at the drop.
            compare(managerNames(), names)
            drop(start, data.after)
            verify(!dialog.groupReordering)
            verify(!row.dragActive)
            const expected = names.slice()
            expected.splice(data.place, 1)
            expected.splice(data.target, 0, names[data.place])
            compare(managerNames(), expected)
            compare(rowNames(), expected)
            compare(GridTest.savedGroupNames(), expected)
        }

        function test_fastMoveAndNoRebuildUntilTheDrop() {
            makeManager(["A", "B", "C", "D", "E"])
            openDialog(manager)
            const dragged = manager.deviceGroups[0]
            const start = pressGrip(0)
            // One movement over three slots moves the row over all of them.
            dragTo(start, 3 * 52 + 1)
            compare(dialog.findVisualIndex(dragged), 3)
            compare(rowNames(), ["B", "C", "D", "A", "E"])
            // Changes made elsewhere meanwhile leave the rows alone.
            manager.deviceGroups[4].renameTo("Echo")
            compare(rowNames(), ["B", "C", "D", "A", "E"])
            drop(start, 3 * 52 + 1)
            compare(managerNames(), ["B", "C", "D", "A", "Echo"])
            compare(GridTest.savedGroupNames(), ["B", "C", "D", "A", "Echo"])
            // The moves' own change signals came during the drag: the rows
            // still read as arranged until the next change.
            compare(rowNames(), ["B", "C", "D", "A", "E"])
            manager.createDeviceGroup("F")
            compare(rowNames(), ["B", "C", "D", "A", "Echo", "F"])
        }

        function test_pressWithoutMovementIsNoDrag() {
            makeManager(["A", "B"])
            openDialog(manager)
            const start = pressGrip(0)
            verify(!dialog.groupReordering)
            drop(start, 0)
            verify(!dialog.groupReordering)
            compare(managerNames(), ["A", "B"])
        }

        // ---- Handing the order over

        function test_commitOrder_data() {
            return [
                { tag: "first of four to the third place", shown: ["B", "C", "A", "D"], refused: [],
                  moves: [[1, 0], [2, 1]], order: ["B", "C", "A", "D"] },
                { tag: "fourth to the second place", shown: ["A", "D", "B", "C"], refused: [],
                  moves: [[3, 1]], order: ["A", "D", "B", "C"] },
                { tag: "a refused move is skipped", shown: ["B", "C", "A", "D"], refused: [[1, 0]],
                  moves: [[1, 0], [2, 1]], order: ["A", "C", "B", "D"] },
                { tag: "an unchanged order moves nothing", shown: ["A", "B", "C", "D"], refused: [],
                  moves: [], order: ["A", "B", "C", "D"] }
            ]
        }

        function test_commitOrder(data) {
            const groups = []
            for (const name of ["A", "B", "C", "D"])
                groups.push(createTemporaryObject(groupDoubleComponent, testCase, { name: name }))
            const recorder = createTemporaryObject(managerDoubleComponent, testCase,
                                                   { deviceGroups: groups, refused: data.refused })
            openDialog(recorder)
            // As during a drag: the rows in the shown order, no rebuilds.
            dialog.groupReordering = true
            for (let place = 0; place < data.shown.length; ++place)
                dialog.groupVisualModel.move(rowNames().indexOf(data.shown[place]), place, 1)
            dialog.commitGroupVisualOrder()
            dialog.groupReordering = false
            compare(recorder.moves, data.moves)
            compare(recorder.deviceGroups.map(function(group) { return group.name }), data.order)
        }

        // ---- Automatic scrolling

        function test_autoScrollStep_data() {
            return [
                { tag: "at the inner edge of the band", direction: 1, pointerY: 300 - 56, step: 10 },
                { tag: "half way", direction: 1, pointerY: 300 - 28, step: 21 },
                { tag: "at the list's bottom", direction: 1, pointerY: 300, step: 32 },
                { tag: "past the list's bottom", direction: 1, pointerY: 320, step: 32 },
                { tag: "at the list's top", direction: -1, pointerY: 0, step: 32 },
                { tag: "above the list's top", direction: -1, pointerY: -15, step: 32 },
                { tag: "half way up", direction: -1, pointerY: 28, step: 21 }
            ]
        }

        function test_autoScrollStep(data) {
            fuzzyCompare(Rules.autoScrollStep(data.direction, data.pointerY, 300, 56), data.step, 1e-9)
        }

        function test_autoScrollWhileHeldNearTheBottom() {
            const names = []
            for (let i = 0; i < 20; ++i)
                names.push("G" + i)
            makeManager(names)
            openDialog(manager)
            const list = dialog.groupListView
            const maxContentY = list.contentHeight - list.height
            verify(maxContentY > 300)
            const dragged = manager.deviceGroups[0]
            const start = pressGrip(0)
            // The card's top 50 px above the list's bottom: slow steps.
            dragTo(start, list.height - 50)
            verify(dialog.dragAutoScrollTimer.running)
            compare(dialog.dragAutoScrollDirection, 1)
            const placeAtMove = dialog.findVisualIndex(dragged)
            tryVerify(function() { return testCase.contentYs.length >= 4 }, 5 * GridTest.timeFactorMs)
            const placeWhileSlow = dialog.findVisualIndex(dragged)
            // 5 px from the bottom: fast steps.
            const slowCount = contentYs.length
            dragTo(start, list.height - 5)
            tryVerify(function() { return !dialog.dragAutoScrollTimer.running }, 20 * GridTest.timeFactorMs,
                      "scrolling stops at the end")
            compare(list.contentY, maxContentY)
            compare(dialog.dragAutoScrollDirection, 0)

            const steps = []
            for (let i = 1; i < contentYs.length; ++i)
                steps.push(contentYs[i] - contentYs[i - 1])
            steps.unshift(contentYs[0])
            // The last tick only reaches the end; the one after it finds
            // nothing left to scroll and stops.
            verify(steps.length > slowCount + 2)
            compare(steps[steps.length - 1], 0)
            for (let i = 0; i < steps.length - 2; ++i)
                verify(steps[i] >= 9.5 && steps[i] <= 32.5, "step " + i + ": " + steps[i])
            verify(steps[steps.length - 2] > 0 && steps[steps.length - 2] <= 32.5)
            // Slow near the band's edge, fast at the list's edge.
            for (let i = 0; i < slowCount; ++i)
                fuzzyCompare(steps[i], 10 + 22 * (6 / 56), 0.5)
            fuzzyCompare(steps[slowCount], 10 + 22 * (51 / 56), 0.5)

            // The row kept changing places while the list scrolled under a
            // still pointer, down to the last place.
            verify(placeWhileSlow > placeAtMove)
            compare(dialog.findVisualIndex(dragged), names.length - 1)
            drop(start, list.height - 5)
            const expected = names.slice(1).concat([names[0]])
            compare(managerNames(), expected)
            compare(GridTest.savedGroupNames(), expected)
        }

        function test_autoScrollUpStopsAtTheTop() {
            const names = []
            for (let i = 0; i < 12; ++i)
                names.push("G" + i)
            makeManager(names)
            openDialog(manager)
            const list = dialog.groupListView
            list.contentY = list.contentHeight - list.height
            waitForRendering(list)
            const last = names.length - 1
            const row = rowAt(last)
            const start = pressGrip(last)
            // The card's top at the list's top edge.
            const top = row.y - list.contentY
            dragTo(start, -top)
            compare(dialog.dragAutoScrollDirection, -1)
            tryVerify(function() { return !dialog.dragAutoScrollTimer.running }, 20 * GridTest.timeFactorMs)
            compare(list.contentY, 0)
            compare(dialog.findVisualIndex(row.groupObject), 0)
            drop(start, -top)
            compare(managerNames()[0], names[last])
        }
    }
}
