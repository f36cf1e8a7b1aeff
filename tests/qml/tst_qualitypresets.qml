import QtQuick
import QtTest
import Korvan
import KorvanTest
import "qrc:/Korvan/GroupSettingsQualityPresetUtils.js" as PresetUtils

// The preset tables, the selector's derived entry and its reports, and
// writing a preset into a real group of a real manager.
Item {
    id: scene
    width: 600
    height: 200

    Component {
        id: selectorComponent
        GroupSettingsQualityPresetSelector {
            width: 400
            presetOptions: PresetUtils.localQualityPresetOptions()
        }
    }

    Component {
        id: managerComponent
        DeviceGroupManager {}
    }

    SignalSpy { id: presetSpy; signalName: "presetSelected" }

    TestCase {
        id: testCase
        name: "QualityPresets"
        when: windowShown

        // A user's pick in the list: the popup's entry is clicked.
        function pick(combo, index) {
            combo.popup.open()
            tryCompare(combo.popup, "opened", true)
            const list = combo.popup.contentItem
            list.positionViewAtIndex(index, ListView.Contain)
            const entry = list.itemAtIndex(index)
            verify(entry, "entry " + index)
            mouseClick(entry)
            tryCompare(combo.popup, "visible", false)
            tryCompare(combo, "activatedIndex", -1)
        }

        function test_matching_data() {
            return [
                { tag: "local high", remote: false, triple: [1600, 60, 12000000], label: "High" },
                { tag: "shared ultra", remote: true, triple: [1600, 60, 12000000], label: "Ultra HD" },
                { tag: "local medium", remote: false, triple: [1080, 30, 8000000], label: "Medium" },
                { tag: "shared high", remote: true, triple: [1080, 30, 8000000], label: "High" },
                { tag: "one bit off", remote: false, triple: [1080, 30, 8000001], label: "Custom" },
                { tag: "shared low", remote: true, triple: [480, 30, 1500000], label: "Low" },
                { tag: "local table, shared low", remote: false, triple: [480, 30, 1500000], label: "Custom" },
                { tag: "group defaults", remote: false, triple: [1280, 60, 8000000], label: "Custom" }
            ]
        }

        function test_matching(data) {
            const presets = data.remote ? PresetUtils.remoteQualityPresetOptions()
                                        : PresetUtils.localQualityPresetOptions()
            const selector = createTemporaryObject(selectorComponent, scene, {
                presetOptions: presets, resolutionValue: data.triple[0], frameRateValue: data.triple[1],
                bitRateValue: data.triple[2] })
            compare(selector.comboBox.currentText, data.label)
            compare(selector.comboLabels()[selector.matchedPresetIndex + 1], data.label)
        }

        function test_tablesInListOrder() {
            compare(PresetUtils.localQualityPresetOptions().map(function(p) { return p.key }),
                    ["low", "medium", "high", "ultra"])
            const selector = createTemporaryObject(selectorComponent, scene)
            compare(selector.comboLabels(), ["Custom", "Low", "Medium", "High", "Ultra HD"])
            selector.presetOptions = []
            compare(selector.comboLabels(), ["Custom"])
            compare(selector.comboBox.count, 1)
            compare(selector.comboBox.currentText, "Custom")
        }

        function test_picksReportPresetsAndCustomNothing() {
            const selector = createTemporaryObject(selectorComponent, scene, {
                resolutionValue: 1080, frameRateValue: 30, bitRateValue: 8000000 })
            presetSpy.target = selector
            presetSpy.clear()
            pick(selector.comboBox, 0)
            compare(presetSpy.count, 0, "Custom reports nothing")
            compare(selector.comboBox.currentText, "Medium", "the entry stays derived from the values")

            // The entry already shown is a choice too.
            pick(selector.comboBox, 2)
            compare(presetSpy.count, 1)
            compare(presetSpy.signalArguments[0][0].key, "medium")

            // Not applied by the owner: the entry goes back to the values' own.
            pick(selector.comboBox, 3)
            compare(presetSpy.count, 2)
            compare(presetSpy.signalArguments[1][0].resolution, 1600)
            compare(selector.comboBox.currentText, "Medium")

            // Another control changes a value: the entry follows at once.
            selector.bitRateValue = 8000001
            compare(selector.comboBox.currentText, "Custom")
            selector.bitRateValue = 8000000
            compare(selector.comboBox.currentText, "Medium")
        }

        function test_applyWritesOnlyDifferingValues() {
            const manager = createTemporaryObject(managerComponent, testCase)
            const group = manager.deviceGroups[0]
            verify(group)
            group.maxSize = 1080
            group.maxFPS = 60
            group.bitRate = 8000000
            const fileBefore = SettingsTest.groupsFile()
            const saves = createTemporaryObject(spyComponent, testCase, { target: group, signalName: "settingsChanged" })
            const sizes = createTemporaryObject(spyComponent, testCase, { target: group, signalName: "maxSizeChanged" })
            const rates = createTemporaryObject(spyComponent, testCase, { target: group, signalName: "maxFPSChanged" })
            const bits = createTemporaryObject(spyComponent, testCase, { target: group, signalName: "bitRateChanged" })

            PresetUtils.applyToSmallView(group, PresetUtils.localQualityPresetOptions()[1])
            compare(group.maxFPS, 30)
            compare([sizes.count, rates.count, bits.count], [0, 1, 0])
            // Each group write saves the groups file once.
            compare(saves.count, 1)
            const saved = SettingsTest.groupsFile().device_groups
            const mine = saved.filter(function(g) { return g.name === group.name })[0]
            verify(mine, JSON.stringify(saved))
            compare(JSON.stringify(mine).indexOf("\"maxFPS\":30") >= 0, true, JSON.stringify(mine))
            verify(JSON.stringify(fileBefore) !== JSON.stringify(SettingsTest.groupsFile()))

            // The preset in force again: nothing written, nothing saved.
            PresetUtils.applyToSmallView(group, PresetUtils.localQualityPresetOptions()[1])
            compare(saves.count, 1)

            // The big view's triple is its own.
            PresetUtils.applyToBigView(group, PresetUtils.localQualityPresetOptions()[0])
            compare([group.maxSizeBigView, group.maxFPSBigView, group.bitRateBigView], [540, 30, 2000000])
            compare([group.maxSize, group.maxFPS, group.bitRate], [1080, 30, 8000000])
        }

        function test_applyWithoutGroupOrPreset() {
            PresetUtils.applyToSmallView(null, PresetUtils.localQualityPresetOptions()[0])
            PresetUtils.applyToBigView(undefined, PresetUtils.localQualityPresetOptions()[0])
            const manager = createTemporaryObject(managerComponent, testCase)
            const group = manager.deviceGroups[0]
            const before = group.maxSize
            PresetUtils.applyToSmallView(group, null)
            compare(group.maxSize, before)
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }
}
