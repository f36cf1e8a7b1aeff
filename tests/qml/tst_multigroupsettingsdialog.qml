import QtQuick
import QtTest
import Korvan
import KorvanTest

// The multi-group settings dialog with an opener as the multi-group view
// wires it: every input bound to a settings object that rounds and stores in
// the application settings, every report answered by its setter, and
// "Save" functions that record their calls and reach a real manager.
Item {
    id: scene
    width: 1000
    height: 700

    readonly property var defaults: ({
        multiGroupCardWidth: "240", multiGroupAspectMode: "phone_tall", multiGroupShowControlButtons: "true",
        multiGroupSmallMaxSize: "1280", multiGroupSmallMaxFps: "60", multiGroupSmallBitRate: "8000000",
        multiGroupBigViewWidth: "300", multiGroupBigMaxSize: "1280", multiGroupBigMaxFps: "60",
        multiGroupBigBitRate: "8000000"
    })

    Component {
        id: managerComponent
        DeviceGroupManager {}
    }

    Component {
        id: openerComponent
        Item {
            id: opener
            property alias dialog: dialog
            property alias settings: settings
            // What the dialog reported and which functions "Save" called, in order.
            property var log: []
            property var manager: null
            property bool supplyApply: true
            property bool supplyRestart: true

            function note(entry) { log = log.concat([entry]) }

            // Every value the settings object wrote, in order.
            property var reports: []

            MultiGroupViewSettings { id: settings }

            Connections {
                target: AppConfig
                function onAppSettingChanged(key, value) {
                    if (key.indexOf("multiGroup") !== 0)
                        return
                    const name = key.charAt(10).toLowerCase() + key.slice(11)
                    const number = Number(value)
                    opener.reports = opener.reports.concat([{ name: name, value: isNaN(number) ? value : number }])
                }
            }

            MultiGroupSettingsDialog {
                id: dialog
                minCardWidth: settings.minCardWidth
                maxCardWidth: settings.maxCardWidth
                cardWidth: settings.cardWidth
                aspectMode: settings.aspectMode
                showControlButtons: settings.showControlButtons
                smallMaxSize: settings.smallMaxSize
                smallMaxFps: settings.smallMaxFps
                smallBitRate: settings.smallBitRate
                bigViewWidth: settings.bigViewWidth
                bigMaxSize: settings.bigMaxSize
                bigMaxFps: settings.bigMaxFps
                bigBitRate: settings.bigBitRate
                layoutMode: "grid"
                applyScrcpySettings: opener.supplyApply ? function(a, b, c, d, e, f, finished) {
                    opener.note(["apply", a, b, c, d, e, f])
                    if (opener.manager)
                        opener.manager.applyScrcpySettingsToPinnedGroups(a, b, c, d, e, f)
                    finished()
                } : null
                restartScrcpySessions: opener.supplyRestart ? function() {
                    opener.note(["restart"])
                    if (opener.manager)
                        opener.manager.restartRunningDevicesForPinnedGroups()
                } : null

                onCardWidthChangedByUser: function(v) { opener.note(["cardWidth", v]); settings.setCardWidth(v) }
                onAspectModeChangedByUser: function(v) { opener.note(["aspectMode", v]); settings.setAspectMode(v) }
                onShowControlButtonsChangedByUser: function(v) {
                    opener.note(["showControlButtons", v])
                    settings.setShowControlButtons(v)
                }
                onSmallMaxSizeChangedByUser: function(v) { opener.note(["smallMaxSize", v]); settings.setSmallMaxSize(v) }
                onSmallMaxFpsChangedByUser: function(v) { opener.note(["smallMaxFps", v]); settings.setSmallMaxFps(v) }
                onSmallBitRateChangedByUser: function(v) { opener.note(["smallBitRate", v]); settings.setSmallBitRate(v) }
                onBigViewWidthChangedByUser: function(v) { opener.note(["bigViewWidth", v]); settings.setBigViewWidth(v) }
                onBigMaxSizeChangedByUser: function(v) { opener.note(["bigMaxSize", v]); settings.setBigMaxSize(v) }
                onBigMaxFpsChangedByUser: function(v) { opener.note(["bigMaxFps", v]); settings.setBigMaxFps(v) }
                onBigBitRateChangedByUser: function(v) { opener.note(["bigBitRate", v]); settings.setBigBitRate(v) }
            }
        }
    }

    TestCase {
        id: testCase
        name: "MultiGroupSettingsDialog"
        when: windowShown

        property var opener: null
        property var dialog: null

        function init() {
            for (const key in scene.defaults)
                AppConfig.setAppSetting(key, scene.defaults[key])
        }

        function cleanup() {
            if (dialog)
                dialog.close()
            dialog = null
            opener = null
            SettingsTest.settle()
        }

        // The opener with the stored values given, its dialog shown.
        function openWith(stored, properties) {
            for (const key in stored)
                AppConfig.setAppSetting(key, String(stored[key]))
            opener = createTemporaryObject(openerComponent, scene, properties || {})
            dialog = opener.dialog
            dialog.open()
            tryCompare(dialog, "opened", true)
            opener.log = []
            opener.reports = []
        }

        function item(name) {
            const found = findChild(dialog.contentItem, name)
            verify(found, name)
            return found
        }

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

        function test_listsAddTheStoredValue_data() {
            return [
                { tag: "bit rate between 8 and 12", stored: { multiGroupSmallBitRate: 10000000 }, list: "smallBitRate",
                  shown: "10 Mbps", neighbours: ["8 Mbps", "10 Mbps", "12 Mbps"], count: 8 },
                { tag: "bit rate rounding to 0", stored: { multiGroupBigBitRate: 400000 }, list: "bigBitRate",
                  shown: "1 Mbps", neighbours: ["1 Mbps", "2 Mbps"], count: 7 },
                { tag: "bit rate rounding to 2", stored: { multiGroupSmallBitRate: 1500000 }, list: "smallBitRate",
                  shown: "2 Mbps", neighbours: ["1 Mbps", "2 Mbps", "4 Mbps"], count: 7 },
                { tag: "resolution 1000", stored: { multiGroupSmallMaxSize: 1000 }, list: "smallResolution",
                  shown: "1000 px", neighbours: ["900 px", "1000 px", "1080 px"], count: 12 },
                { tag: "frame rate 25", stored: { multiGroupBigMaxFps: 25 }, list: "bigFrameRate",
                  shown: "25 fps", neighbours: ["15 fps", "25 fps", "30 fps"], count: 7 }
            ]
        }

        function test_listsAddTheStoredValue(data) {
            openWith(data.stored)
            const combo = item(data.list).comboBox
            compare(combo.currentText, data.shown)
            compare(combo.count, data.count)
            const at = combo.model.indexOf(data.neighbours[0])
            compare(combo.model.slice(at, at + data.neighbours.length), data.neighbours)
        }

        function test_choosingReportsAndTheListFollows() {
            openWith({ multiGroupSmallMaxSize: 1000 })
            const resolution = item("smallResolution").comboBox
            pick(resolution, "1080 px")
            compare(opener.log, [["smallMaxSize", 1080]])
            compare(AppConfig.getAppSetting("multiGroupSmallMaxSize", ""), "1080")
            compare(resolution.currentText, "1080 px")
            compare(resolution.model.indexOf("1000 px"), -1)

            opener.log = []
            pick(item("bigBitRate").comboBox, "16 Mbps")
            pick(item("bigFrameRate").comboBox, "90 fps")
            compare(opener.log, [["bigBitRate", 16000000], ["bigMaxFps", 90]])
        }

        function test_presetsReportTheirTripleInOrder() {
            openWith({})
            // The stored defaults are no preset.
            compare(item("smallPresetSelector").comboBox.currentText, "Custom")
            compare(item("bigPresetSelector").comboBox.currentText, "Custom")
            pick(item("smallPresetSelector").comboBox, "Custom")
            compare(opener.log, [])

            pick(item("smallPresetSelector").comboBox, "High")
            compare(opener.log, [["smallMaxSize", 1600], ["smallMaxFps", 60], ["smallBitRate", 12000000]])
            compare(item("smallPresetSelector").comboBox.currentText, "High")
            compare(item("bigPresetSelector").comboBox.currentText, "Custom")

            opener.log = []
            pick(item("bigPresetSelector").comboBox, "Low")
            compare(opener.log, [["bigMaxSize", 540], ["bigMaxFps", 30], ["bigBitRate", 2000000]])
            compare(item("bigResolution").comboBox.currentText, "540 px")
        }

        function test_screenRatio() {
            openWith({ multiGroupAspectMode: "custom" })
            const ratio = item("aspectRatio").comboBox
            compare(ratio.model, ["Custom", "20:9", "19.5:9", "18:9", "16:9", "4:3", "1:1"])
            compare(ratio.currentText, "Custom")
            pick(ratio, "Custom")
            compare(opener.log, [])
            pick(ratio, "16:9")
            compare(opener.log, [["aspectMode", "classic_16_9"]])
            compare(AppConfig.getAppSetting("multiGroupAspectMode", ""), "classic_16_9")
            compare(ratio.currentText, "16:9")
            compare(dialog.matchingAspectRatioIndex("phone_tall"), 1)
            compare(dialog.matchingAspectRatioIndex("custom"), -1)
        }

        function test_sliderReportsEndWithTheStoredEcho() {
            openWith({})
            const widthRow = item("cardWidthSlider")
            widthRow.valueModified(183.6)
            compare(AppConfig.getAppSetting("multiGroupCardWidth", ""), "184")
            compare(widthRow.slider.value, 184)
            const widths = opener.reports.filter(function(r) { return r.name === "cardWidth" })
            verify(widths.length <= 2, JSON.stringify(widths))
            compare(widths[widths.length - 1].value, 184)

            // A drag: the position's value is reported, stored whole and bound back.
            opener.reports = []
            const slider = widthRow.slider
            mouseClick(slider, slider.leftPadding + slider.availableWidth * 0.37, slider.height / 2)
            const stored = opener.settings.cardWidth
            verify(stored > 184 && stored < 2560, stored)
            compare(slider.value, stored)
            compare(AppConfig.getAppSetting("multiGroupCardWidth", ""), String(stored))
            const dragged = opener.reports.filter(function(r) { return r.name === "cardWidth" })
            verify(dragged.length >= 1 && dragged.length <= 2, JSON.stringify(dragged))
            compare(dragged[dragged.length - 1].value, stored)
            compare(findChild(widthRow, "valueText").text, stored + " px")

            // The big view's width is bounded by its store.
            item("bigViewWidthSlider").valueModified(120)
            compare(AppConfig.getAppSetting("multiGroupBigViewWidth", ""), "300")
        }

        function test_switchReportsEveryChange() {
            openWith({})
            const toggle = item("showControlButtonsSwitch")
            mouseClick(toggle)
            compare(AppConfig.getAppSetting("multiGroupShowControlButtons", ""), "false")
            verify(!toggle.checked)
            opener.log = []
            // A change from the bound value is reported too; storing it again
            // changes nothing.
            opener.settings.setShowControlButtons(true)
            verify(toggle.checked)
            compare(opener.log, [["showControlButtons", true]])
        }

        function test_save_data() {
            return [
                { tag: "layout values only", act: "layout", log: [] },
                { tag: "a stream value", act: "stream",
                  log: [["apply", 1280, 30, 8000000, 1280, 60, 8000000], ["restart"]] },
                { tag: "changed and changed back", act: "revert", log: [] },
                { tag: "changed, escaped, saved after reopening", act: "escape", log: [] },
                { tag: "restart only", act: "stream", supplyApply: false, log: [["restart"]] },
                { tag: "nothing supplied", act: "stream", supplyApply: false, supplyRestart: false, log: [] }
            ]
        }

        function test_save(data) {
            openWith({}, { supplyApply: data.supplyApply !== false, supplyRestart: data.supplyRestart !== false })
            if (data.act === "layout") {
                item("cardWidthSlider").valueModified(400)
                pick(item("aspectRatio").comboBox, "4:3")
                mouseClick(item("showControlButtonsSwitch"))
                item("bigViewWidthSlider").valueModified(500)
            } else if (data.act === "stream") {
                pick(item("smallFrameRate").comboBox, "30 fps")
            } else if (data.act === "revert") {
                pick(item("bigResolution").comboBox, "720 px")
                pick(item("bigResolution").comboBox, "1280 px")
            } else if (data.act === "escape") {
                pick(item("smallBitRate").comboBox, "4 Mbps")
                keyClick(Qt.Key_Escape)
                tryCompare(dialog, "visible", false)
                dialog.open()
                tryCompare(dialog, "opened", true)
            }
            opener.log = []
            mouseClick(item("saveButton"))
            tryCompare(dialog, "visible", false)
            compare(opener.log, data.log)
        }

        function test_saveReachesThePinnedGroups() {
            const manager = createTemporaryObject(managerComponent, testCase)
            for (const old of manager.deviceGroups.slice())
                manager.removeDeviceGroup(old)
            manager.createDeviceGroup("Pinned")
            manager.createDeviceGroup("Loose")
            const pinned = manager.deviceGroups[0]
            const loose = manager.deviceGroups[1]
            manager.pinGroup(pinned)
            openWith({}, { manager: manager })
            pick(item("bigPresetSelector").comboBox, "Ultra HD")
            mouseClick(item("saveButton"))
            tryCompare(dialog, "visible", false)
            compare([pinned.maxSize, pinned.maxFPS, pinned.bitRate], [1280, 60, 8000000])
            compare([pinned.maxSizeBigView, pinned.maxFPSBigView, pinned.bitRateBigView], [2560, 60, 16000000])
            compare(loose.maxSizeBigView, 1280)
            compare(opener.log.map(function(entry) { return entry[0] }).slice(-2), ["apply", "restart"])
            compare(dialog.layoutMode, "grid")
        }
    }
}
