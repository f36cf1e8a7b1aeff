import QtQuick
import QtTest
import Korvan
import KorvanTest

// The group settings window on a real group of a real manager: the lists
// and what they show for stored values, the step buttons, the placement,
// the shared-group forms, and which "Save" restarts a running phone.
Item {
    id: scene
    width: 400
    height: 300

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

    // A manager of shared groups, or one with nothing selected.
    Component {
        id: selectionComponent
        QtObject { property var currentSelectedGroup: null }
    }

    Component {
        id: hostComponent
        QtObject {
            property int x: 0
            property int y: 0
            property int width: 0
            property int height: 0
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        id: testCase
        name: "GroupSettingsDialog"
        when: windowShown

        property var manager: null
        property var group: null
        property var dialog: null

        function init() {
            manager = createTemporaryObject(managerComponent, testCase)
            // The groups file of the data root outlives each test: every test
            // edits a new group with the default settings.
            for (const old of manager.deviceGroups.slice())
                manager.removeDeviceGroup(old)
            manager.createDeviceGroup("Settings")
            manager.setCurrentSelectedGroup(manager.deviceGroups[0])
            group = manager.currentSelectedGroup
            verify(group)
            dialog = createTemporaryObject(dialogComponent, testCase, { deviceGroupManager: manager })
        }

        function cleanup() {
            if (dialog)
                dialog.close()
            dialog = null
            group = null
            manager = null
            SettingsTest.settle()
        }

        function item(name) {
            const found = findChild(dialog.contentItem, name)
            verify(found, name)
            return found
        }

        function openOn(section) {
            dialog.selectedSettingsSection = section
            dialog.open()
            tryCompare(dialog, "visible", true)
            // Clicks go where the laid-out rows put the controls.
            waitForPolish(dialog)
        }

        // A user's pick: the list opens and its entry is clicked.
        function pick(combo, text) {
            const index = combo.model.indexOf(text)
            verify(index >= 0, text + " in " + JSON.stringify(combo.model))
            combo.popup.open()
            tryCompare(combo.popup, "opened", true)
            const list = combo.popup.contentItem
            list.positionViewAtIndex(index, ListView.Contain)
            const entry = list.itemAtIndex(index)
            verify(entry, "entry " + text)
            mouseClick(entry)
            tryCompare(combo.popup, "visible", false)
            tryCompare(combo, "activatedIndex", -1)
        }

        function test_resolutionListHoldsTheStoredValue() {
            group.maxSize = 1234
            openOn(1)
            const combo = item("smallResolutionCombo")
            compare(combo.model.slice(4, 7), ["1080 px", "1234 px", "1280 px"])
            compare(combo.currentText, "1234 px")
            pick(combo, "1280 px")
            compare(group.maxSize, 1280)
            compare(combo.model.indexOf("1234 px"), -1)
            compare(combo.currentText, "1280 px")

            group.maxFPS = 50
            const rates = item("smallFrameRateCombo")
            compare(rates.model, ["15 fps", "30 fps", "45 fps", "50 fps", "60 fps", "90 fps", "120 fps"])
            compare(rates.currentText, "50 fps")
            // The big view's lists follow its own values.
            compare(item("bigResolutionCombo").currentText, "1280 px")
            compare(item("bigFrameRateCombo").currentText, "60 fps")
        }

        function test_bitRateList_data() {
            return [
                { tag: "rounds up to a listed rate", stored: 1500000, shown: "2 Mbps", count: 7 },
                { tag: "unlisted rate is added", stored: 2500000, shown: "3 Mbps", count: 8 },
                { tag: "above a listed rate", stored: 20000000, shown: "20 Mbps", count: 8 },
                { tag: "listed", stored: 16000000, shown: "16 Mbps", count: 7 }
            ]
        }

        function test_bitRateList(data) {
            group.bitRate = data.stored
            openOn(1)
            const combo = item("smallBitRateCombo")
            compare(combo.currentText, data.shown)
            compare(combo.count, data.count)
            const shownAt = combo.model.indexOf(data.shown)
            verify(shownAt === 0 || parseInt(combo.model[shownAt - 1]) < parseInt(data.shown))
            verify(shownAt === combo.count - 1 || parseInt(combo.model[shownAt + 1]) > parseInt(data.shown))
            pick(combo, "1 Mbps")
            compare(group.bitRate, 1000000)
            compare(combo.currentText, "1 Mbps")
            compare(combo.count, 7)
        }

        function test_screenRatio_data() {
            return [
                { tag: "16:9", ratio: 16 / 9, shown: "16:9", line: "Current Ratio: 1.78" },
                { tag: "custom", ratio: 1.7, shown: "Custom", line: "Current Ratio: Custom 1.70" },
                { tag: "near 19.5:9", ratio: 19.5 / 9 + 0.0009, shown: "19.5:9", line: "Current Ratio: 2.17" },
                { tag: "just outside 19.5:9", ratio: 19.5 / 9 + 0.0011, shown: "Custom",
                  line: "Current Ratio: Custom 2.17" }
            ]
        }

        function test_screenRatio(data) {
            group.aspectRatio = data.ratio
            openOn(0)
            const combo = item("aspectRatioCombo")
            compare(combo.currentText, data.shown)
            compare(item("ratioLine").text, data.line)
            // "Custom" writes nothing; an option writes its exact value.
            pick(combo, "Custom")
            compare(group.aspectRatio, data.ratio)
            compare(combo.currentText, data.shown)
            pick(combo, "4:3")
            compare(group.aspectRatio, 4 / 3)
            compare(combo.currentText, "4:3")
            compare(item("ratioLine").text, "Current Ratio: 1.33")
        }

        function test_layoutModeShowsOneSizeSlider() {
            openOn(0)
            const layoutCombo = item("layoutModeCombo")
            compare(layoutCombo.currentText, "Manual Width")
            dialog.selectedSettingsSection = 1
            verify(item("cellWidthSlider").visible)
            verify(!item("devicesPerRowSlider").visible)
            dialog.selectedSettingsSection = 0
            pick(layoutCombo, "Auto Columns")
            compare(group.layoutMode, DeviceGroup.AutoColumns)
            dialog.selectedSettingsSection = 1
            verify(!item("cellWidthSlider").visible)
            verify(item("devicesPerRowSlider").visible)

            // Moving the handle writes the whole number it stands on.
            const slider = item("devicesPerRowSlider").slider
            mouseClick(slider, slider.leftPadding + slider.availableWidth - 1, slider.height / 2)
            compare(group.devicesPerRow, Math.round(slider.value))
            verify(group.devicesPerRow >= 9, group.devicesPerRow)
            compare(findChild(item("devicesPerRowSlider"), "valueText").text, String(group.devicesPerRow))
        }

        function test_stepButtons_data() {
            return [
                { tag: "plus from 185", slider: "cellWidthSlider", key: "cellWidth", stored: 185, press: "plus",
                  result: 195, minus: true, plus: true },
                { tag: "plus to the end", slider: "cellWidthSlider", key: "cellWidth", stored: 2555, press: "plus",
                  result: 2560, minus: true, plus: false },
                { tag: "at the start", slider: "cellWidthSlider", key: "cellWidth", stored: 180, press: "",
                  result: 180, minus: false, plus: true },
                { tag: "stored below the start", slider: "cellWidthSlider", key: "cellWidth", stored: 170,
                  press: "plus", result: 180, minus: false, plus: true },
                { tag: "minus on the big view", slider: "bigViewWidthSlider", key: "bigViewWidth", stored: 305,
                  press: "minus", result: 300, minus: false, plus: true }
            ]
        }

        function test_stepButtons(data) {
            group[data.key] = data.stored
            openOn(data.slider === "cellWidthSlider" ? 1 : 2)
            const row = item(data.slider)
            if (data.stored < 180)
                verify(!row.minusButton.enabled)
            if (data.press !== "")
                mouseClick(data.press === "plus" ? row.plusButton : row.minusButton)
            compare(group[data.key], data.result)
            compare(row.minusButton.enabled, data.minus)
            compare(row.plusButton.enabled, data.plus)
            compare(findChild(row, "valueText").text, data.result + " px")
        }

        function test_withoutGroup_data() {
            return [
                { tag: "no manager", manager: false },
                { tag: "nothing selected", manager: true }
            ]
        }

        function test_withoutGroup(data) {
            const selection = data.manager ? createTemporaryObject(selectionComponent, testCase) : null
            dialog.deviceGroupManager = selection
            openOn(2)
            const bigWidth = item("bigViewWidthSlider")
            compare(findChild(bigWidth, "valueText").text, "0 px")
            verify(bigWidth.plusButton.enabled)
            mouseClick(bigWidth.plusButton)
            compare(findChild(bigWidth, "valueText").text, "0 px")
            compare(item("bigResolutionCombo").currentText, "720 px")
            compare(item("bigFrameRateCombo").currentText, "30 fps")
            compare(item("bigBitRateCombo").currentText, "2 Mbps")
            compare(item("bigPresetSelector").comboBox.currentText, "Custom")
            dialog.selectedSettingsSection = 1
            verify(!item("cellWidthSlider").visible)
            verify(!item("devicesPerRowSlider").visible)
            dialog.selectedSettingsSection = 0
            compare(item("keyframeCombo").currentText, "30 sec")
            compare(item("aspectRatioCombo").currentText, "20:9")
            verify(item("showControlButtonsSwitch").checked)
            compare(dialog.captureScrcpySettingsSnapshot(), {})
            verify(!dialog.scrcpySettingsChanged())
            mouseClick(item("saveButton"))
            verify(!dialog.visible)
        }

        function test_controlsWriteAndShowTheStoredValue() {
            openOn(0)
            mouseClick(item("showControlButtonsSwitch"))
            compare(group.showControlButtons, false)
            verify(!item("showControlButtonsSwitch").checked)
            group.showControlButtons = true
            verify(item("showControlButtonsSwitch").checked)
            pick(item("keyframeCombo"), "10 sec")
            compare(group.keyframeInterval, 10)
            compare(item("keyframeCombo").currentText, "10 sec")

            // The small page's preset writes the small triple only.
            dialog.selectedSettingsSection = 1
            pick(item("smallPresetSelector").comboBox, "High")
            compare([group.maxSize, group.maxFPS, group.bitRate], [1600, 60, 12000000])
            compare(item("smallPresetSelector").comboBox.currentText, "High")
            compare(item("smallResolutionCombo").currentText, "1600 px")
            compare([group.maxSizeBigView, group.maxFPSBigView, group.bitRateBigView], [1280, 60, 8000000])
            dialog.selectedSettingsSection = 2
            pick(item("bigPresetSelector").comboBox, "Low")
            compare([group.maxSizeBigView, group.maxFPSBigView, group.bitRateBigView], [540, 30, 2000000])
            compare(item("bigBitRateCombo").currentText, "2 Mbps")
        }

        function test_navigationSelectsOnePage() {
            openOn(0)
            const pages = ["generalPage", "smallWindowPage", "bigWindowPage"]
            const buttons = ["generalNavigationButton", "smallWindowNavigationButton", "bigWindowNavigationButton"]
            for (let shown = 0; shown < 3; ++shown) {
                mouseClick(item(buttons[shown]))
                compare(dialog.selectedSettingsSection, shown)
                for (let k = 0; k < 3; ++k) {
                    compare(item(pages[k]).visible, k === shown, pages[k])
                    compare(item(buttons[k]).checked, k === shown, buttons[k])
                }
            }
            // Clicking the current entry leaves it checked.
            mouseClick(item(buttons[2]))
            verify(item(buttons[2]).checked)
            // The page is kept from one opening to the next.
            dialog.close()
            dialog.open()
            compare(dialog.selectedSettingsSection, 2)
        }

        function test_firstOpeningIsCentredOverTheHost_data() {
            return [
                { tag: "larger host", host: [100, 50, 1400, 900], at: [400, 210] },
                { tag: "smaller host", host: [100, 50, 600, 400], at: [120, 70] }
            ]
        }

        function test_firstOpeningIsCentredOverTheHost(data) {
            dialog.hostWindow = createTemporaryObject(hostComponent, testCase, {
                x: data.host[0], y: data.host[1], width: data.host[2], height: data.host[3] })
            dialog.open()
            compare([dialog.x, dialog.y], data.at)
            verify(dialog.initialPositioned)
            // Later openings keep where the window is.
            dialog.close()
            dialog.x = 30
            dialog.y = 40
            dialog.open()
            compare([dialog.x, dialog.y], [30, 40])
        }

        function test_sharedGroupForms() {
            const shared = createTemporaryObject(sharedGroupComponent, testCase)
            const selection = createTemporaryObject(selectionComponent, testCase, { currentSelectedGroup: shared })
            dialog.deviceGroupManager = selection
            dialog.isRemote = true
            openOn(1)
            compare(item("smallResolutionCombo").model,
                    ["360 px", "480 px", "540 px", "720 px", "900 px", "1080 px", "1280 px", "1600 px"])
            compare(item("smallBitRateCombo").model, ["1 Mbps", "2 Mbps", "4 Mbps", "6 Mbps", "8 Mbps", "12 Mbps"])
            // 720, 30 and 4000000 are the shared "Medium".
            compare(item("smallPresetSelector").comboBox.currentText, "Medium")
            pick(item("smallPresetSelector").comboBox, "Low")
            compare([shared.maxSize, shared.maxFPS, shared.bitRate], [480, 30, 1500000])
            compare(item("smallBitRateCombo").currentText, "2 Mbps")

            // The shared group keeps its own intervals.
            dialog.selectedSettingsSection = 0
            pick(item("keyframeCombo"), "30 sec")
            compare(shared.keyframeInterval, 5)
            compare(item("keyframeCombo").currentText, "5 sec")

            // It has no push to phones; a changed stream value restarts.
            mouseClick(item("saveButton"))
            verify(!dialog.visible)
            compare(shared.restarts, 1)
            dialog.open()
            mouseClick(item("saveButton"))
            compare(shared.restarts, 1)
        }

        // One running phone on the stand-in, and each way of leaving the
        // window with "Save": a restart shows as a new server start.
        function test_saveRestartsOnlyForChangedStreamValues() {
            const phone = SettingsTest.addPhone(group, SettingsTest.phoneSerial)
            verify(phone)
            const startsAtFirst = SettingsTest.serverStarts()
            phone.startScrcpySession()
            tryVerify(function() { return SettingsTest.serverStarts() === startsAtFirst + 1 },
                      10 * SettingsTest.timeFactorMs, "the phone's server starts")
            const runningChanges = createTemporaryObject(spyComponent, testCase,
                                                         { target: phone, signalName: "runningChanged" })
            const cases = [
                { name: "layout values only", restart: false, act: function() {
                    group.showControlButtons = false
                    group.aspectRatio = 4 / 3
                    group.layoutMode = DeviceGroup.AutoColumns
                    group.devicesPerRow = 6
                    group.layoutMode = DeviceGroup.ManualWidth
                    group.cellWidth = 333
                    group.bigViewWidth = 444
                } },
                { name: "key-frame interval", restart: true, act: function() {
                    pick(item("keyframeCombo"), "10 sec")
                } },
                { name: "changed and changed back", restart: false, act: function() {
                    dialog.selectedSettingsSection = 1
                    pick(item("smallResolutionCombo"), "1080 px")
                    pick(item("smallResolutionCombo"), "1280 px")
                } },
                { name: "closed and opened again", restart: false, act: function() {
                    group.bitRateBigView = 4000000
                    dialog.close()
                    dialog.open()
                } },
                { name: "opened again while shown", restart: false, act: function() {
                    group.maxFPS = 30
                    dialog.open()
                } },
                { name: "a big-view value", restart: true, act: function() {
                    group.maxSizeBigView = 1600
                } }
            ]
            for (const step of cases) {
                const starts = SettingsTest.serverStarts()
                runningChanges.clear()
                openOn(0)
                step.act()
                // The phone's own launch values drift; "Save" pushes the group's.
                phone.serverParamsSmallView.maxSize = 999
                mouseClick(item("saveButton"))
                verify(!dialog.visible, step.name)
                compare(phone.serverParamsSmallView.maxSize, group.maxSize, step.name)
                if (step.restart) {
                    tryVerify(function() { return SettingsTest.serverStarts() === starts + 1 },
                              10 * SettingsTest.timeFactorMs, step.name)
                    tryVerify(function() { return phone.running }, 10 * SettingsTest.timeFactorMs)
                    compare(runningChanges.count, 2, step.name)
                } else {
                    // A restart's first step would have run with the queued calls.
                    verify(SettingsTest.runQueuedCalls())
                    compare(runningChanges.count, 0, step.name)
                    compare(SettingsTest.serverStarts(), starts, step.name)
                }
            }
            // The restarted server took the group's new interval.
            compare(SettingsTest.lastServerOptions().video_codec_options, "i-frame-interval=10")
            phone.stopScrcpySession()
            SettingsTest.removePhone(group, phone)
        }

        function test_snapshotBelongsToTheGroupAtOpening() {
            manager.createDeviceGroup("Other")
            const other = manager.deviceGroups[1]
            other.maxSize = 720
            openOn(0)
            // Another group selected while open is compared with the first's values.
            manager.setCurrentSelectedGroup(other)
            verify(dialog.scrcpySettingsChanged())
            other.maxSize = group.maxSize
            verify(!dialog.scrcpySettingsChanged())
        }
    }
}
