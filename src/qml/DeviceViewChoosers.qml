import QtQuick
import Korvan
import "DeviceViewRules.js" as CardRules
import "ZizoRunRules.js" as ZizoRules

// A card's own choosers for its phone (common phrase, key map, macro and Zizo
// profile), its Zizo runs, and how the phone's run signals reach the shared
// run log and the card's vision layer. The choosers are documents of their
// own; each is created once its document exists, or from `chooserComponents`
// (name → Component). The full-screen window uses the same choosers and runs
// with its own stop source, and leaves following the runs to the card.
QtObject {
    id: choosers

    required property QtObject card
    property var chooserComponents: ({})
    // What the choosers are created in; a window hands its content item.
    property QtObject chooserParent: card
    // The stop source recorded when a stop names none.
    property string defaultStopSource: "deviceHeaderStopButton"
    // Whether the phone's run signals feed the run log and the vision layer.
    property bool followsRuns: true
    // The shared run log, one entry per phone serial.
    property var runLogState: InterfaceSeams.singleton("KorvanZizoRunLogOverlayState")

    readonly property var device: card.device
    property var phraseSelectionDialog: null
    property var keyMappingProfilePicker: null
    property var macroProfilePicker: null
    property var automationProfilePicker: null

    readonly property KorvanZizoAutomationController deviceAutomationController: KorvanZizoAutomationController {
        deviceGroupManager: choosers.card.deviceGroupManager
    }

    readonly property Timer automationVisionOverlayClearTimer: Timer {
        interval: 2500
        repeat: false
        onTriggered: {
            const serial = choosers.card.pendingAutomationVisionOverlayClearSerial
            if (serial !== "")
                choosers.callVision("clearForDevice", [serial])
            choosers.card.pendingAutomationVisionOverlayClearSerial = ""
        }
    }

    function createChooser(name, properties) {
        const given = chooserComponents[name]
        let component = given ? given : null
        if (!component) {
            const url = InterfaceSeams.documentUrl(name)
            if (url.toString() === "")
                return null
            component = Qt.createComponent(url)
        }
        if (component.status !== Component.Ready) {
            console.warn("chooser", name, "not created:", component.errorString())
            return null
        }
        return component.createObject(chooserParent, properties)
    }

    function serial() {
        return device ? String(device.adbConnectionSerial || "") : ""
    }

    function visionOverlay() {
        const stack = card.overlayStack
        return stack && stack.automationVisionOverlay !== undefined ? stack.automationVisionOverlay : null
    }

    function callVision(member, args) {
        const overlay = visionOverlay()
        if (CardRules.offers(overlay, member))
            overlay[member].apply(overlay, args)
    }

    function callRunLog(member, args) {
        if (CardRules.offers(runLogState, member))
            runLogState[member].apply(runLogState, args)
    }

    function disarmClear() {
        automationVisionOverlayClearTimer.stop()
        card.pendingAutomationVisionOverlayClearSerial = ""
    }

    function typePhrase(phraseText) {
        const phone = device
        if (!card.canControlDevice || !phone || !phone.controller
                || !CardRules.offers(phone.controller, "actionInputText"))
            return
        phone.controller.actionInputText(phraseText)
    }

    function runSelectedAutomationProfile() {
        const phone = device
        if (!phone || !phone.currentAutomationProfilePath || phone.automationRunning === true)
            return
        const tracker = card.shortcutTargetTracker
        if (CardRules.offers(tracker, "requestRunKorvanZizo")) {
            tracker.requestRunKorvanZizo([phone])
            return
        }
        if (CardRules.offers(phone, "runCurrentAutomationProfile"))
            phone.runCurrentAutomationProfile()
    }

    function stopSelectedAutomationProfile(source) {
        const phone = device
        if (!phone || phone.automationRunning !== true)
            return
        const given = source === undefined || source === null ? "" : String(source)
        const stopSource = given !== "" ? given : defaultStopSource
        if (CardRules.offers(phone, "stopCurrentAutomationProfile"))
            phone.stopCurrentAutomationProfile(stopSource)
    }

    // A phone shown by two cards at once (grid and big view) would get each
    // node's lines twice in its one log entry: only the card that takes the
    // phone's feedback appends them. The full-screen window follows no runs,
    // so while it shows the phone its opener appends them.
    function appendsRunLogLines() {
        if (CardRules.offers(card, "fullScreenViewShows") && card.fullScreenViewShows())
            return true
        const stack = card.overlayStack
        return !!stack && stack.feedbackConnectionEnabled === true
    }

    readonly property Connections runConnection: Connections {
        target: choosers.device
        enabled: choosers.followsRuns
        ignoreUnknownSignals: true

        function onAutomationRunningChanged() {
            const phone = choosers.device
            if (!phone || phone.automationRunning !== true)
                return
            choosers.callRunLog("setRunning", [choosers.serial(), String(phone.currentAutomationProfileName || ""),
                                               String(phone.currentAutomationProfilePath || "")])
            choosers.disarmClear()
            choosers.callVision("clearForDevice", [choosers.serial()])
        }

        function onAutomationRunNodeFinished(detail) {
            if (!choosers.device || !detail || String(detail.deviceSerial || "") !== choosers.serial())
                return
            if (choosers.appendsRunLogLines())
                choosers.callRunLog("appendNodeDetail", [detail])
            const nodeType = ZizoRules.detailNodeType(detail)
            if (!ZizoRules.isVisionNodeType(nodeType)) {
                choosers.disarmClear()
                choosers.callVision("clearForDevice", [detail.deviceSerial])
                return
            }
            choosers.callVision("updateFromRunResult", [{
                deviceSerial: detail.deviceSerial,
                nodeDetails: [detail],
                stepDetails: [detail]
            }])
        }

        function onAutomationRunFinished(result) {
            if (!choosers.device || !result || String(result.deviceSerial || "") !== choosers.serial())
                return
            choosers.callVision("updateFromRunResult", [result])
            if (ZizoRules.resultAutoClears(result)) {
                choosers.card.pendingAutomationVisionOverlayClearSerial = String(result.deviceSerial || "")
                choosers.automationVisionOverlayClearTimer.restart()
            } else {
                choosers.disarmClear()
            }
            choosers.callRunLog("updateFromRunResult", [result])
        }
    }

    readonly property Connections phraseConnection: Connections {
        target: choosers.phraseSelectionDialog
        ignoreUnknownSignals: true
        function onPhraseSelected(phraseText) {
            choosers.typePhrase(phraseText)
        }
    }

    readonly property Connections keyMapConnection: Connections {
        target: choosers.keyMappingProfilePicker
        ignoreUnknownSignals: true
        function onMappingFeedbackVisibleChangedByUser(visible) {
            choosers.card.mappingFeedbackVisible = visible
        }
    }

    Component.onCompleted: {
        phraseSelectionDialog = createChooser("PhraseSelectionDialog", {
            phraseManager: CommonPhraseManager
        })
        keyMappingProfilePicker = createChooser("KeyMapProfilePicker", {
            device: Qt.binding(function() { return choosers.card.device }),
            mappingFeedbackVisible: Qt.binding(function() { return choosers.card.mappingFeedbackVisible })
        })
        macroProfilePicker = createChooser("MacroProfilePicker", {
            device: Qt.binding(function() { return choosers.card.device })
        })
        automationProfilePicker = createChooser("KorvanZizoProfilePicker", {
            automationController: deviceAutomationController,
            device: Qt.binding(function() { return choosers.card.device }),
            selectedProfilePath: Qt.binding(function() {
                const phone = choosers.card.device
                return phone ? String(phone.currentAutomationProfilePath || "") : ""
            })
        })
    }
}
