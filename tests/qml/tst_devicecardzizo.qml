import QtQuick
import QtTest
import Korvan
import KorvanTest

// A card's four choosers and its phone's Zizo runs, with recording doubles
// for the phone, the choosers, the shortcut dispatcher, the shared run log
// and the vision layer: what a choice changes, how runs start and stop, and
// how run signals reach the log and the layer.
Item {
    id: scene
    width: 900
    height: 800

    CallLog { id: callLog }

    Component { id: phoneComponent; CardPhoneDouble { log: callLog } }
    Component {
        id: bigViewPhoneComponent
        CardPhoneDouble {
            log: callLog
            function setIsBigView(isBig) { isBigView = isBig }
        }
    }
    Component { id: controllerComponent; RecordingController { log: callLog } }
    Component { id: cardComponent; DeviceView {} }

    // A chooser as the card uses it: the members it sets, open calls and the
    // reports a choice makes.
    Component {
        id: chooserComponent
        QtObject {
            property string chooserName: ""
            property var device: null
            property bool mappingFeedbackVisible: false
            property var phraseManager: null
            property var automationController: null
            property string selectedProfilePath: ""
            signal phraseSelected(string phraseText)
            signal mappingFeedbackVisibleChangedByUser(bool visible)
            function open() { callLog.add(chooserName + ".open", arguments) }
            function openPicker() { callLog.add(chooserName + ".openPicker", arguments) }
        }
    }

    Component {
        id: runLogComponent
        QtObject {
            function setRunning() { callLog.add("runLog.setRunning", arguments) }
            function appendNodeDetail() { callLog.add("runLog.appendNodeDetail", arguments) }
            function updateFromRunResult() { callLog.add("runLog.updateFromRunResult", arguments) }
        }
    }
    Component {
        id: visionLayerComponent
        Item {
            property string deviceSerial: ""
            function updateFromRunResult() { callLog.add("vision.updateFromRunResult", arguments) }
            function clearForDevice() { callLog.add("vision.clearForDevice", arguments) }
        }
    }
    Component {
        id: trackerComponent
        QtObject {
            function requestRunKorvanZizo() { callLog.add("tracker.requestRunKorvanZizo", arguments) }
        }
    }

    TestCase {
        name: "DeviceCardZizo"
        when: windowShown

        function init() {
            callLog.clear()
        }

        // The calls into the run log and the vision layer, in order.
        function zizoNames() {
            return callLog.names().filter(function(name) {
                return name.indexOf("runLog.") === 0 || name.indexOf("vision.") === 0
            })
        }

        function openNames() {
            return callLog.names().filter(function(name) { return name.indexOf(".open") > 0 })
        }

        function makePhone(properties) {
            const phone = phoneComponent.createObject(scene, properties || {})
            phone.controller = controllerComponent.createObject(scene)
            return phone
        }

        function makeCard(phone, properties) {
            const props = properties || {}
            props.device = phone
            props.width = props.width || 260
            props.height = props.height || 480
            props.automationRunLogState = props.automationRunLogState || runLogComponent.createObject(scene)
            props.overlayLayerComponents = { AutomationVisionOverlay: visionLayerComponent }
            if (!props.chooserComponents)
                props.chooserComponents = { PhraseSelectionDialog: chooserComponent,
                                            KeyMapProfilePicker: chooserComponent,
                                            MacroProfilePicker: chooserComponent,
                                            KorvanZizoProfilePicker: chooserComponent }
            const card = createTemporaryObject(cardComponent, scene, props)
            verify(card)
            card.phraseSelectionDialog.chooserName = "phrase"
            card.keyMappingProfilePicker.chooserName = "keyMap"
            card.macroProfilePicker.chooserName = "macro"
            card.automationProfilePicker.chooserName = "zizo"
            tryVerify(function() { return card.automationVisionOverlay !== null })
            return card
        }

        function test_choosersAreBoundToThePhone() {
            const phone = makePhone({ currentAutomationProfilePath: "/profiles/a.json" })
            const card = makeCard(phone, { deviceGroupManager: null })
            compare(card.keyMappingProfilePicker.device, phone)
            compare(card.macroProfilePicker.device, phone)
            compare(card.automationProfilePicker.device, phone)
            compare(card.phraseSelectionDialog.phraseManager, CommonPhraseManager)
            compare(card.automationProfilePicker.automationController, card.deviceAutomationController)
            compare(card.automationProfilePicker.selectedProfilePath, "/profiles/a.json")
            phone.currentAutomationProfilePath = "/profiles/b.json"
            compare(card.automationProfilePicker.selectedProfilePath, "/profiles/b.json")
            card.device = null
            compare(card.automationProfilePicker.selectedProfilePath, "")
            compare(card.keyMappingProfilePicker.device, null)
            compare(card.deviceAutomationController.deviceGroupManager, null)
        }

        function test_openers() {
            const card = makeCard(makePhone())
            card.openKeyMappingProfilePicker()
            card.openMacroProfilePicker()
            card.openAutomationProfilePicker()
            card.openPhraseSelectionDialog()
            compare(openNames(), ["keyMap.open", "macro.open", "zizo.openPicker", "phrase.open"])

            // The column's requests reach the same choosers.
            callLog.clear()
            card.controlButtons.openKeyMappingProfilePicker()
            card.controlButtons.openMacroProfilePicker()
            card.controlButtons.openPhraseSelectionDialog()
            compare(openNames(), ["keyMap.open", "macro.open", "phrase.open"])
            card.controlButtons.toggleScreenCoordinateDisplayer()
            verify(card.keyMappingOverlayVisible)
            card.controlButtons.toggleScreenCoordinateDisplayer()
            verify(!card.keyMappingOverlayVisible)
        }

        function test_choosersAbsent() {
            const card = createTemporaryObject(cardComponent, scene, { device: makePhone(), width: 260, height: 480 })
            // Without the choosers' documents nothing opens, and nothing fails.
            compare(card.keyMappingProfilePicker, null)
            card.openKeyMappingProfilePicker()
            card.openAutomationProfilePicker()
            compare(openNames(), [])
        }

        function test_feedbackSwitch() {
            const card = makeCard(makePhone())
            card.keyMappingProfilePicker.mappingFeedbackVisibleChangedByUser(true)
            verify(card.mappingFeedbackVisible)
            verify(card.keyMappingProfilePicker.mappingFeedbackVisible)
            card.keyMappingProfilePicker.mappingFeedbackVisibleChangedByUser(false)
            verify(!card.mappingFeedbackVisible)
        }

        function test_phraseIsTyped_data() {
            return [
                { tag: "local phone with a controller", controller: true, shared: "", typed: true },
                { tag: "shared phone with control", controller: true, shared: "control", typed: true },
                { tag: "shared phone seen only", controller: true, shared: "view", typed: false },
                { tag: "no controller", controller: false, shared: "", typed: false }
            ]
        }

        function test_phraseIsTyped(data) {
            const phone = makePhone()
            if (!data.controller)
                phone.controller = null
            if (data.shared !== "")
                phone.sharedGroup = Qt.createQmlObject('import QtQuick; QtObject { property var permission: ({ permission: "'
                                                       + data.shared + '" }) }', scene)
            const card = makeCard(phone)
            card.phraseSelectionDialog.phraseSelected("hello 世界")
            const typed = callLog.named("controller.actionInputText")
            compare(typed.length, data.typed ? 1 : 0)
            if (data.typed)
                compare(typed[0].args, ["hello 世界"])
        }

        function test_runSelectedProfile_data() {
            return [
                { tag: "no profile", path: "", running: false, tracker: true, calls: [] },
                { tag: "a run is active", path: "/p.json", running: true, tracker: true, calls: [] },
                { tag: "through the dispatcher", path: "/p.json", running: false, tracker: true,
                  calls: ["tracker.requestRunKorvanZizo"] },
                { tag: "directly without one", path: "/p.json", running: false, tracker: false,
                  calls: ["runCurrentAutomationProfile"] }
            ]
        }

        function test_runSelectedProfile(data) {
            const phone = makePhone({ currentAutomationProfilePath: data.path, automationRunning: data.running })
            const card = makeCard(phone, { shortcutTargetTracker: data.tracker ? trackerComponent.createObject(scene)
                                                                               : null })
            callLog.clear()
            card.runSelectedAutomationProfile()
            const calls = callLog.names().filter(function(name) {
                return name === "tracker.requestRunKorvanZizo" || name === "runCurrentAutomationProfile"
            })
            compare(calls, data.calls)
            if (data.calls[0] === "tracker.requestRunKorvanZizo") {
                const devices = callLog.named("tracker.requestRunKorvanZizo")[0].args[0]
                compare(devices.length, 1)
                compare(devices[0], phone)
            }
        }

        function test_stopSelectedProfile_data() {
            return [
                { tag: "no source", running: true, args: [], source: "deviceHeaderStopButton" },
                { tag: "empty source", running: true, args: [""], source: "deviceHeaderStopButton" },
                { tag: "named source", running: true, args: ["shortcut"], source: "shortcut" },
                { tag: "nothing runs", running: false, args: ["shortcut"], source: null }
            ]
        }

        function test_stopSelectedProfile(data) {
            const phone = makePhone({ currentAutomationProfilePath: "/p.json", automationRunning: data.running })
            const card = makeCard(phone)
            callLog.clear()
            card.stopSelectedAutomationProfile.apply(card, data.args)
            const stops = callLog.named("stopCurrentAutomationProfile")
            compare(stops.length, data.source === null ? 0 : 1)
            if (data.source !== null)
                compare(stops[0].args, [data.source])
        }

        function test_classifiers_data() {
            return [
                { tag: "match then tap", result: { nodeDetails: [{ nodeType: "vision.match" }, { nodeType: "tap" }] },
                  type: "vision.match", clears: true },
                { tag: "last vision node parse", result: { nodeDetails: [{ nodeType: "vision.ocr" },
                                                                         { nodeType: "ui.parse" }] },
                  type: "ui.parse", clears: false },
                { tag: "find clears", result: { nodeDetails: [{ nodeType: "ui.find" }] }, type: "ui.find",
                  clears: true },
                { tag: "empty nodeDetails wins over steps",
                  result: { nodeDetails: [], stepDetails: [{ stepType: "vision.detect" }] }, type: "", clears: false },
                { tag: "steps when no nodeDetails", result: { stepDetails: [{ stepType: "waitImageClick" },
                                                                            { stepType: "click" }] },
                  type: "waitImageClick", clears: true },
                { tag: "stepType when nodeType empty", result: { nodeDetails: [{ nodeType: "", stepType: "vision.ocr" }] },
                  type: "vision.ocr", clears: true },
                { tag: "case matters", result: { nodeDetails: [{ nodeType: "Vision.Match" }] }, type: "", clears: false },
                { tag: "missing element", result: { nodeDetails: [null, { nodeType: "tap" }] }, type: "", clears: false },
                { tag: "no result", result: null, type: "", clears: false }
            ]
        }

        function test_classifiers(data) {
            const card = makeCard(makePhone())
            compare(card.automationVisionOverlayResultNodeType(data.result), data.type)
            compare(card.automationVisionOverlayResultAutoClears(data.result), data.clears)
        }

        function test_visionNodeTypes() {
            const card = makeCard(makePhone())
            const types = ["vision.match", "vision.detect", "vision.ocr", "ui.parse", "ui.find"]
            for (let i = 0; i < types.length; ++i)
                verify(card.isAutomationVisionOverlayNodeType(types[i]), types[i])
            verify(!card.isAutomationVisionOverlayNodeType("waitImageClick"))
            verify(!card.isAutomationVisionOverlayNodeType("tap"))
            verify(!card.isAutomationVisionOverlayNodeType(""))
        }

        function startRun(phone) {
            phone.currentAutomationProfileName = "Daily"
            phone.currentAutomationProfilePath = "/profiles/daily.json"
            phone.automationRunning = true
        }

        function finishRun(phone, details) {
            phone.automationRunning = false
            phone.automationRunFinished({ deviceSerial: phone.adbConnectionSerial, success: true,
                                          nodeDetails: details })
        }

        // A run from start to end: the log entry, each node, the boxes and
        // their clear 2500 ms after the end.
        function test_runSignalsFeedLogAndVision() {
            const phone = makePhone()
            const card = makeCard(phone)
            callLog.clear()
            startRun(phone)
            compare(zizoNames(), ["runLog.setRunning", "vision.clearForDevice"])
            compare(callLog.named("runLog.setRunning")[0].args, ["card-phone-1", "Daily", "/profiles/daily.json"])
            compare(callLog.named("vision.clearForDevice")[0].args, ["card-phone-1"])

            callLog.clear()
            const match = { deviceSerial: "card-phone-1", nodeType: "vision.match", success: true }
            phone.automationRunNodeFinished(match)
            compare(zizoNames(), ["runLog.appendNodeDetail", "vision.updateFromRunResult"])
            const oneNode = callLog.named("vision.updateFromRunResult")[0].args[0]
            compare(oneNode.deviceSerial, "card-phone-1")
            compare(oneNode.nodeDetails, [match])
            compare(oneNode.stepDetails, [match])

            callLog.clear()
            phone.automationRunNodeFinished({ deviceSerial: "card-phone-1", nodeType: "tap" })
            compare(zizoNames(), ["runLog.appendNodeDetail", "vision.clearForDevice"])
            // Another phone's node is not this card's.
            callLog.clear()
            phone.automationRunNodeFinished({ deviceSerial: "other", nodeType: "tap" })
            compare(zizoNames(), [])

            const ended = Date.now()
            finishRun(phone, [match, { deviceSerial: "card-phone-1", nodeType: "tap" }])
            compare(zizoNames(), ["vision.updateFromRunResult", "runLog.updateFromRunResult"])
            compare(card.pendingAutomationVisionOverlayClearSerial, "card-phone-1")
            compare(card.automationVisionOverlayClearTimer.interval, 2500)
            verify(card.automationVisionOverlayClearTimer.running)
            tryVerify(function() { return callLog.count("vision.clearForDevice") === 1 }, 10000)
            verify(Date.now() - ended >= 2400, "cleared after 2500 ms")
            compare(callLog.last("vision.clearForDevice").args, ["card-phone-1"])
            compare(card.pendingAutomationVisionOverlayClearSerial, "")
        }

        function test_runEndKinds_data() {
            return [
                { tag: "parse keeps its boxes", details: [{ nodeType: "ui.parse" }], armed: false },
                { tag: "image click step clears later", details: [{ stepType: "waitImageClick" }], armed: true },
                { tag: "empty details cancel a pending clear", details: [], armed: false }
            ]
        }

        function test_runEndKinds(data) {
            const phone = makePhone()
            const card = makeCard(phone)
            startRun(phone)
            // An earlier end armed the clear.
            phone.automationRunFinished({ deviceSerial: "card-phone-1", nodeDetails: [{ nodeType: "vision.ocr" }] })
            verify(card.automationVisionOverlayClearTimer.running)
            callLog.clear()
            const details = data.details.map(function(d) { d.deviceSerial = "card-phone-1"; return d })
            phone.automationRunFinished({ deviceSerial: "card-phone-1", nodeDetails: details })
            compare(card.automationVisionOverlayClearTimer.running, data.armed)
            compare(card.pendingAutomationVisionOverlayClearSerial, data.armed ? "card-phone-1" : "")
            compare(callLog.count("vision.clearForDevice"), 0)
        }

        // A second run started before the clear fires cancels it and clears at once.
        function test_newRunClearsAtOnce() {
            const phone = makePhone()
            const card = makeCard(phone)
            startRun(phone)
            finishRun(phone, [{ deviceSerial: "card-phone-1", nodeType: "vision.match" }])
            verify(card.automationVisionOverlayClearTimer.running)
            callLog.clear()
            phone.automationRunning = true
            verify(!card.automationVisionOverlayClearTimer.running)
            compare(card.pendingAutomationVisionOverlayClearSerial, "")
            compare(zizoNames(), ["runLog.setRunning", "vision.clearForDevice"])
        }

        // A phone shown in the grid and in a big view: the log gets each
        // node's line once, from the card that takes the phone's feedback;
        // the run start and result reach it from both.
        function test_twiceShownPhoneLogsEachLineOnce() {
            const phone = makePhone()
            const runLog = runLogComponent.createObject(scene)
            const grid = makeCard(phone, { automationRunLogState: runLog })
            const big = makeCard(phone, { automationRunLogState: runLog, embeddedBigMode: true, x: 300 })
            phone.isBigView = true
            callLog.clear()
            startRun(phone)
            phone.automationRunNodeFinished({ deviceSerial: "card-phone-1", nodeType: "tap" })
            finishRun(phone, [{ deviceSerial: "card-phone-1", nodeType: "tap" }])
            compare(callLog.count("runLog.setRunning"), 2)
            compare(callLog.count("runLog.appendNodeDetail"), 1)
            compare(callLog.count("runLog.updateFromRunResult"), 2)
            verify(big.overlayStack.feedbackConnectionEnabled)
            verify(!grid.overlayStack.feedbackConnectionEnabled)
        }

        // Without a run log or a vision layer the rest of a handler still runs.
        function test_missingLogAndLayer() {
            const phone = makePhone()
            const card = createTemporaryObject(cardComponent, scene, { device: phone, width: 260, height: 480,
                                                                       automationRunLogState: null })
            startRun(phone)
            finishRun(phone, [{ deviceSerial: "card-phone-1", nodeType: "vision.match" }])
            verify(card.automationVisionOverlayClearTimer.running)
        }

        // The card stays visible while its phone is in the full-screen window,
        // which answers the phone's run request and takes its feedback: one
        // request starts one run, and each node's line reaches the log once.
        function test_fullScreenPhoneRunsOnceAndLogsEachLineOnce() {
            const phone = bigViewPhoneComponent.createObject(scene, { currentAutomationProfilePath: "/p.json" })
            phone.controller = controllerComponent.createObject(scene)
            const runLog = runLogComponent.createObject(scene)
            const card = makeCard(phone, { automationRunLogState: runLog })
            card.openFullScreenView()
            const view = card.fullScreenView
            verify(view)
            tryVerify(function() { return view.visible })
            verify(card.visible)
            callLog.clear()
            phone.automationProfileRunRequested()
            compare(callLog.count("runCurrentAutomationProfile"), 1)

            startRun(phone)
            phone.automationRunNodeFinished({ deviceSerial: "card-phone-1", nodeType: "tap" })
            finishRun(phone, [{ deviceSerial: "card-phone-1", nodeType: "tap" }])
            compare(callLog.count("runLog.setRunning"), 1)
            compare(callLog.count("runLog.appendNodeDetail"), 1)
            compare(callLog.count("runLog.updateFromRunResult"), 1)

            view.close()
            tryVerify(function() { return card.fullScreenView === null })
            verify(!phone.isBigView)
            callLog.clear()
            phone.automationProfileRunRequested()
            compare(callLog.count("runCurrentAutomationProfile"), 1, "the card answers again")
        }

        function test_runRequestOfThePhone() {
            const phone = makePhone({ currentAutomationProfilePath: "/p.json" })
            const card = makeCard(phone)
            callLog.clear()
            phone.automationProfileRunRequested()
            compare(callLog.count("runCurrentAutomationProfile"), 1)
            card.visible = false
            phone.automationProfileRunRequested()
            compare(callLog.count("runCurrentAutomationProfile"), 1)
        }
    }
}
