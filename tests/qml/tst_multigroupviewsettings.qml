import QtQuick
import QtTest
import Korvan
import KorvanTest

// The multi-group view's settings on the real application settings store:
// defaults on a first start, stored text taken as it is, and setters that
// normalise, assign and write on every call.
TestCase {
    id: testCase
    name: "MultiGroupViewSettings"

    readonly property var keys: [
        "multiGroupCardWidth", "multiGroupLayoutMode", "multiGroupAspectMode", "multiGroupCustomAspectRatio",
        "multiGroupRotationMode", "multiGroupShowControlButtons", "multiGroupSmallMaxSize", "multiGroupSmallMaxFps",
        "multiGroupSmallBitRate", "multiGroupBigViewWidth", "multiGroupBigMaxSize", "multiGroupBigMaxFps",
        "multiGroupBigBitRate"
    ]
    readonly property var valueNames: [
        "cardWidth", "layoutMode", "aspectMode", "customAspectRatio", "rotationMode", "showControlButtons",
        "smallMaxSize", "smallMaxFps", "smallBitRate", "bigViewWidth", "bigMaxSize", "bigMaxFps", "bigBitRate"
    ]

    Component {
        id: settingsComponent
        MultiGroupViewSettings {}
    }

    SignalSpy {
        id: writes
        target: AppConfig
        signalName: "appSettingChanged"
    }

    function make() {
        const made = createTemporaryObject(settingsComponent, testCase)
        verify(made)
        return made
    }

    function values(settings) {
        return valueNames.map(function(name) { return settings[name] })
    }

    function init() {
        GridTest.forgetAppSettings(keys)
        writes.clear()
    }

    function test_defaultsOnAFirstStart() {
        const settings = make()
        compare(values(settings), [240, "vertical", "phone_tall", 2.1666666666666665, "portrait", true,
                                   1280, 60, 8000000, 300, 1280, 60, 8000000])
        compare([settings.minCardWidth, settings.maxCardWidth], [180, 2560])
        compare(writes.count, 0, "reading writes nothing")
    }

    function test_setters_data() {
        return [
            { tag: "width below the bound", setter: "setCardWidth", value: 100, name: "cardWidth", expected: 180, text: "180" },
            { tag: "width above the bound", setter: "setCardWidth", value: 3000, name: "cardWidth", expected: 2560, text: "2560" },
            { tag: "width rounded half up", setter: "setCardWidth", value: 240.5, name: "cardWidth", expected: 241, text: "241" },
            { tag: "layout horizontal", setter: "setLayoutMode", value: "horizontal", name: "layoutMode", expected: "horizontal", text: "horizontal" },
            { tag: "layout unknown", setter: "setLayoutMode", value: "grid", name: "layoutMode", expected: "vertical", text: "vertical" },
            { tag: "layout empty", setter: "setLayoutMode", value: "", name: "layoutMode", expected: "vertical", text: "vertical" },
            { tag: "aspect mode as given", setter: "setAspectMode", value: "odd_mode", name: "aspectMode", expected: "odd_mode", text: "odd_mode" },
            { tag: "custom ratio zero", setter: "setCustomAspectRatio", value: 0, name: "customAspectRatio", expected: 0.01, text: "0.01" },
            { tag: "custom ratio empty", setter: "setCustomAspectRatio", value: "", name: "customAspectRatio", expected: 0.01, text: "0.01" },
            { tag: "custom ratio kept", setter: "setCustomAspectRatio", value: 2.5, name: "customAspectRatio", expected: 2.5, text: "2.5" },
            { tag: "rotation as given", setter: "setRotationMode", value: "sideways", name: "rotationMode", expected: "sideways", text: "sideways" },
            { tag: "buttons off", setter: "setShowControlButtons", value: false, name: "showControlButtons", expected: false, text: "false" },
            { tag: "small size bound", setter: "setSmallMaxSize", value: 100, name: "smallMaxSize", expected: 240, text: "240" },
            { tag: "small fps bound", setter: "setSmallMaxFps", value: 0, name: "smallMaxFps", expected: 1, text: "1" },
            { tag: "small bit rate bound", setter: "setSmallBitRate", value: 500000, name: "smallBitRate", expected: 1000000, text: "1000000" },
            { tag: "big view width bound", setter: "setBigViewWidth", value: 250, name: "bigViewWidth", expected: 300, text: "300" },
            { tag: "big view width unbounded above", setter: "setBigViewWidth", value: 5000, name: "bigViewWidth", expected: 5000, text: "5000" },
            { tag: "big size rounded", setter: "setBigMaxSize", value: 719.5, name: "bigMaxSize", expected: 720, text: "720" },
            { tag: "big fps bound", setter: "setBigMaxFps", value: -3, name: "bigMaxFps", expected: 1, text: "1" },
            { tag: "big bit rate bound", setter: "setBigBitRate", value: 999999.4, name: "bigBitRate", expected: 1000000, text: "1000000" }
        ]
    }

    function test_setters(data) {
        const settings = make()
        settings[data.setter](data.value)
        compare(settings[data.name], data.expected)
        const key = keys[valueNames.indexOf(data.name)]
        compare(AppConfig.getAppSetting(key, "unset"), data.text)
        // The next start reads what was written.
        compare(make()[data.name], data.expected)
    }

    function test_unchangedValuesAreWrittenToo() {
        const settings = make()
        settings.setCardWidth(240)
        settings.setLayoutMode("vertical")
        settings.setShowControlButtons(true)
        settings.setSmallMaxFps(60)
        compare(writes.count, 4)
        compare(writes.signalArguments.map(function(args) { return [args[0], args[1]] }),
                [["multiGroupCardWidth", "240"], ["multiGroupLayoutMode", "vertical"],
                 ["multiGroupShowControlButtons", "true"], ["multiGroupSmallMaxFps", "60"]])
    }

    function test_storedText_data() {
        return [
            { tag: "switch True", key: "multiGroupShowControlButtons", text: "True", name: "showControlButtons", expected: false },
            { tag: "switch 1", key: "multiGroupShowControlButtons", text: "1", name: "showControlButtons", expected: false },
            { tag: "switch false", key: "multiGroupShowControlButtons", text: "false", name: "showControlButtons", expected: false },
            { tag: "width below the bound stays", key: "multiGroupCardWidth", text: "100", name: "cardWidth", expected: 100 },
            { tag: "layout taken as stored", key: "multiGroupLayoutMode", text: "grid", name: "layoutMode", expected: "grid" },
            { tag: "ratio text", key: "multiGroupCustomAspectRatio", text: "1.75", name: "customAspectRatio", expected: 1.75 },
            { tag: "width no number", key: "multiGroupCardWidth", text: "wide", name: "cardWidth", expected: 240 },
            { tag: "fps empty", key: "multiGroupSmallMaxFps", text: "", name: "smallMaxFps", expected: 60 },
            { tag: "ratio no number", key: "multiGroupCustomAspectRatio", text: "tall", name: "customAspectRatio", expected: 2.1666666666666665 },
            { tag: "bit rate half a number", key: "multiGroupBigBitRate", text: "8M", name: "bigBitRate", expected: 8000000 }
        ]
    }

    function test_storedText(data) {
        AppConfig.setAppSetting(data.key, data.text)
        compare(make()[data.name], data.expected)
    }

    function test_readOnceWhenMade() {
        const settings = make()
        AppConfig.setAppSetting("multiGroupCardWidth", "500")
        AppConfig.setAppSetting("multiGroupLayoutMode", "horizontal")
        compare(settings.cardWidth, 240)
        compare(settings.layoutMode, "vertical")
    }
}
