import QtQuick
import QtTest
import Korvan
import KorvanTest

// A card's message panel and ADB-root warning with a recording phone, the
// card's control slot (the column's bindings and the presses it swallows in
// a big view), and pictures of a card with its column and of the warning.
Item {
    id: scene
    width: 900
    height: 800

    CallLog { id: callLog }

    Component { id: phoneComponent; CardPhoneDouble { log: callLog } }
    Component { id: cardComponent; DeviceView {} }
    Component {
        id: dragTargetComponent
        QtObject { function activateRequested() { callLog.add("dragTarget.activateRequested", arguments) } }
    }
    Component {
        id: sharedPhoneComponent
        QtObject {
            property bool running: false
            property bool isBigView: false
            property QtObject sharedGroup: QtObject { property var permission: null }
            signal screenshotRequested(string filePath)
            function setShowSize(size) {}
            function setFrameSize(size) {}
            function notifyScreenshotSaved(success, filePath) { callLog.add("notifyScreenshotSaved", arguments) }
        }
    }

    // What lies behind a card: it records every press that reaches it.
    MouseArea {
        id: behind
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onPressed: function(mouse) { callLog.add("behind.pressed", [mouse.button]) }
    }

    TestCase {
        name: "DeviceCardMessages"
        when: windowShown

        function init() {
            callLog.clear()
        }

        function makeCard(phone, properties) {
            const props = properties || {}
            props.device = phone
            props.x = props.x || 20
            props.y = props.y || 20
            props.width = props.width || 300
            props.height = props.height || 560
            const card = createTemporaryObject(cardComponent, scene, props)
            verify(card)
            tryVerify(function() { return card.messageDisplayer !== null })
            return card
        }

        function panelChild(card, name) {
            const found = findChild(card.messageDisplayer, name)
            verify(found, name)
            return found
        }

        function test_messageKinds_data() {
            return [
                { tag: "error", type: "error", title: "Error", icon: "x-circle.svg", colour: Theme.statusDanger },
                { tag: "success", type: "success", title: "Success", icon: "check-circle.svg",
                  colour: Theme.statusSuccess },
                { tag: "info", type: "info", title: "Info", icon: "info-circle.svg", colour: Theme.statusWarning },
                { tag: "other kind shows as info", type: "warning", title: "Info", icon: "info-circle.svg",
                  colour: Theme.statusWarning }
            ]
        }

        function test_messageKinds(data) {
            const phone = phoneComponent.createObject(scene)
            const card = makeCard(phone)
            const panel = card.messageDisplayer
            verify(!panel.visible)
            phone.deviceMessage("Profile switched", data.type, 5000)
            verify(panel.visible)
            compare(panel.currentMessage, "Profile switched")
            compare(panelChild(card, "statusTitle").text, data.title)
            compare(panelChild(card, "statusIcon").source, "qrc:/Korvan/src/icons/" + data.icon)
            compare(panelChild(card, "statusIcon").color, data.colour)
            compare(panelChild(card, "messageText").text, "Profile switched")
            verify(!panelChild(card, "messageActionButton").visible)
            compare(panel.z, 0)
            compare(findChild(card, "messageSlot").z, 0)
        }

        function test_geometry() {
            const card = makeCard(phoneComponent.createObject(scene))
            const panel = card.messageDisplayer
            card.device.deviceMessage("Saved", "success", 5000)
            compare(panel.width, Math.min(panel.parent.width - 20, 320))
            verify(panel.height >= 90)
            fuzzyCompare(panel.x + panel.width / 2, panel.parent.width / 2, 0.5)
            fuzzyCompare(panel.y + panel.height / 2, panel.parent.height / 2, 0.5)
            card.width = 500
            compare(panel.width, 320)
        }

        // The second message replaces the first at once and keeps its own time.
        function test_secondMessageReplacesTheFirst() {
            const phone = phoneComponent.createObject(scene)
            const card = makeCard(phone)
            const panel = card.messageDisplayer
            phone.deviceMessage("Transferring", "info", 200)
            const second = Date.now()
            phone.deviceMessage("Transfer done", "success", 1500)
            compare(panel.currentMessage, "Transfer done")
            compare(panel.hideTimer.interval, 1500)
            verify(panel.hideTimer.running)
            tryVerify(function() { return panel.currentMessage === "" }, 10000)
            verify(Date.now() - second >= 1400, "kept for its own timeout")
            verify(!panel.visible)
            compare(panel.currentMessageType, "success")
        }

        function test_confirmAndActionButtons() {
            const phone = phoneComponent.createObject(scene)
            const card = makeCard(phone)
            const panel = card.messageDisplayer
            phone.deviceMessage("Saved", "success", 60000)
            waitForRendering(card)
            const ok = panelChild(card, "confirmMessageButton")
            compare(ok.text, "OK")
            mouseClick(ok)
            compare(panel.currentMessage, "")
            verify(!panel.hideTimer.running)
            verify(!panel.visible)

            // The action button needs both its caption and its folder.
            phone.deviceActionMessage("Screenshot Saved", "success", 60000, "Open Folder", "")
            verify(!panelChild(card, "messageActionButton").visible)
            phone.deviceActionMessage("Screenshot Saved", "success", 60000, "", "/tmp/shots")
            verify(!panelChild(card, "messageActionButton").visible)
            phone.deviceActionMessage("Screenshot Saved", "success", 60000, "Open Folder", "/tmp/shots")
            waitForRendering(card)
            const action = panelChild(card, "messageActionButton")
            verify(action.visible)
            compare(action.text, "Open Folder")
            verify(action.width >= 96)
            mouseClick(action)
            compare(callLog.named("openLocalFolder").length, 1)
            compare(callLog.last("openLocalFolder").args, ["/tmp/shots"])
            compare(panel.currentMessage, "")
            compare(panel.currentMessageActionPath, "")
            verify(!panel.hideTimer.running)
        }

        // A message the card may not show is dropped, not kept for later.
        function test_messagesTheCardMayNotShow_data() {
            return [
                { tag: "phone in a big view elsewhere", bigView: true, embedded: false, redirected: false,
                  shown: false },
                { tag: "the big view's own card", bigView: true, embedded: true, redirected: false, shown: true },
                { tag: "redirected to the embedded view", bigView: false, embedded: false, redirected: true,
                  shown: false }
            ]
        }

        function test_messagesTheCardMayNotShow(data) {
            const phone = phoneComponent.createObject(scene, { isBigView: data.bigView })
            const card = makeCard(phone, { embeddedBigMode: data.embedded,
                                           messageRedirectedToEmbeddedBigView: data.redirected })
            const panel = card.messageDisplayer
            phone.deviceMessage("Hello", "info", 60000)
            compare(panel.visible, data.shown)
            phone.isBigView = false
            card.messageRedirectedToEmbeddedBigView = false
            compare(panel.visible, data.shown)
            compare(panel.currentMessage, data.shown ? "Hello" : "")
            // The same gate holds for the warning.
            phone.isBigView = data.bigView
            card.messageRedirectedToEmbeddedBigView = data.redirected
            phone.adbRootWarningPending = true
            compare(panel.visible, data.shown)
        }

        function test_rootDeviceDisplayName_data() {
            return [
                { tag: "nickname and hardware", nickname: " Bob ", manufacturer: "Google", model: "",
                  name: "Bob \u00b7 Google" },
                { tag: "both hardware parts", nickname: "", manufacturer: " Google ", model: "Pixel 8 ",
                  name: "Google Pixel 8" },
                { tag: "nickname only", nickname: "Bob", manufacturer: "", model: "", name: "Bob" },
                { tag: "nothing known", nickname: "  ", manufacturer: "", model: "", name: "card-phone-1" },
                { tag: "no device information", nickname: "", manufacturer: null, model: null, name: "card-phone-1" }
            ]
        }

        function test_rootDeviceDisplayName(data) {
            const phone = phoneComponent.createObject(scene, {
                nickname: data.nickname,
                adbConnectionSerial: " card-phone-1 ",
                deviceInfo: data.manufacturer === null ? undefined
                                                       : { manufacturer: data.manufacturer, model: data.model }
            })
            const card = makeCard(phone)
            compare(card.messageDisplayer.rootDeviceSerial, "card-phone-1")
            compare(card.messageDisplayer.rootDeviceDisplayName, data.name)
        }

        function test_rootWarning() {
            const phone = phoneComponent.createObject(scene, { nickname: "Bob",
                                                               deviceInfo: { manufacturer: "Google", model: "Pixel" } })
            const card = makeCard(phone)
            const panel = card.messageDisplayer
            phone.adbRootWarningPending = true
            verify(panel.visible)
            compare(panel.z, 1300)
            compare(findChild(card, "messageSlot").z, 1300)
            compare(panelChild(card, "statusTitle").text, "ADB Root detected")
            compare(panelChild(card, "statusTitle").color, Theme.statusWarning)
            verify(!panelChild(card, "statusIcon").visible)
            compare(panelChild(card, "messageText").text,
                    "ADB is running as root. Clipboard sync and Unicode text input are unavailable.")
            compare(panelChild(card, "rootDeviceName").text, "Bob \u00b7 Google Pixel")
            compare(panelChild(card, "rootDeviceSerial").text, "Serial number: card-phone-1")
            verify(!panelChild(card, "confirmMessageButton").visible)
            verify(!panelChild(card, "rootRecoveryRow").visible)

            // A message during the warning waits behind it.
            phone.deviceMessage("Later", "info", 60000)
            compare(panelChild(card, "statusTitle").text, "ADB Root detected")

            waitForRendering(card)
            const turnOff = panelChild(card, "turnOffRootButton")
            const keep = panelChild(card, "continueWithRootButton")
            compare(turnOff.text, "Turn off ADB Root and reconnect")
            compare(keep.text, "Continue with limited features")
            mouseClick(turnOff)
            compare(callLog.count("disableAdbRootAndReconnect"), 1)
            phone.adbRootRecoveryRunning = true
            verify(!turnOff.enabled)
            verify(!keep.enabled)
            verify(panelChild(card, "rootRecoveryRow").visible)
            const busyText = panelChild(card, "rootRecoveryText").text
            compare(busyText, "Switching ADB mode and reconnecting this device\u2026")
            compare(busyText.charCodeAt(busyText.length - 1), 0x2026)
            mouseClick(turnOff)
            compare(callLog.count("disableAdbRootAndReconnect"), 1)

            phone.adbRootRecoveryRunning = false
            waitForRendering(card)
            mouseClick(keep)
            compare(callLog.count("continueWithAdbRoot"), 1)
            phone.adbRootWarningPending = false
            compare(panel.z, 0)
            compare(panelChild(card, "statusTitle").text, "Info")
            compare(panel.currentMessage, "Later")
        }

        function test_screenshotRequestOfASharedPhone() {
            const phone = sharedPhoneComponent.createObject(scene)
            makeCard(phone)
            phone.screenshotRequested("/not/the/screenshot/folder/a.png")
            compare(callLog.named("notifyScreenshotSaved").length, 1)
            compare(callLog.last("notifyScreenshotSaved").args[0], false)
        }

        // The slot hands the card's state to the column.
        function test_slotBindings() {
            const phone = phoneComponent.createObject(scene)
            const tips = Qt.createQmlObject("import QtQuick; Item {}", scene)
            const card = makeCard(phone, { embeddedToolTipContainer: tips })
            const column = card.controlButtons
            compare(column.device, phone)
            verify(!column.isBigWindow)
            compare(column.toolTipContainer, null)
            verify(column.controlEnabled)
            compare(column.width, card.controlButtonsWidth)
            compare(column.height, findChild(card, "controlColumn").height)
            compare(column.showSize, Qt.size(card.videoRenderer.width, card.videoRenderer.height))
            compare(column.frameSize, card.currentFrameSize)
            card.embeddedBigMode = true
            verify(column.isBigWindow)
            compare(column.toolTipContainer, tips)
            card.device = null
            compare(column.device, null)
            verify(!column.controlEnabled)
            card.showControlButtons = false
            verify(!findChild(card, "controlColumn").visible)
            compare(card.contentVideoWidth, card.contentWidth)
        }

        // Presses the column leaves: swallowed and raising the view in a big
        // view, passed on in a grid card.
        function test_slotPresses_data() {
            return [
                { tag: "big view, right button", embedded: true, enabled: true, button: Qt.RightButton,
                  raised: 1, behind: 0 },
                { tag: "big view, view-only phone, left button", embedded: true, enabled: false,
                  button: Qt.LeftButton, raised: 1, behind: 0 },
                { tag: "grid card, right button", embedded: false, enabled: true, button: Qt.RightButton,
                  raised: 0, behind: 1 }
            ]
        }

        function test_slotPresses(data) {
            const phone = phoneComponent.createObject(scene)
            if (!data.enabled)
                phone.sharedGroup = Qt.createQmlObject('import QtQuick; QtObject { property var permission: '
                                                       + '({ permission: "view" }) }', scene)
            const card = makeCard(phone, { embeddedBigMode: data.embedded,
                                           embeddedDragTarget: dragTargetComponent.createObject(scene) })
            const home = findChild(card.controlButtons, "homeButton")
            mousePress(home, home.width / 2, home.height / 2, data.button)
            mouseRelease(home, home.width / 2, home.height / 2, data.button)
            compare(callLog.count("dragTarget.activateRequested"), data.raised)
            compare(callLog.count("behind.pressed"), data.behind)
            compare(callLog.count("home"), 0)
        }

        function test_pictures() {
            const phone = phoneComponent.createObject(scene, { running: false, nickname: "Bob",
                                                               deviceInfo: { manufacturer: "Google", model: "Pixel 8" },
                                                               isAudioEnabled: true })
            const card = makeCard(phone, { width: 320, height: 640 })
            waitForRendering(card)
            const column = card.controlButtons
            verify(column.visible && column.contentHeight > 0)
            const pictures = [["card-control-column.png", function() {}],
                              ["card-root-warning.png", function() { phone.adbRootWarningPending = true }],
                              ["card-root-recovery.png", function() { phone.adbRootRecoveryRunning = true }]]
            for (let i = 0; i < pictures.length; ++i) {
                pictures[i][1]()
                waitForRendering(card)
                const path = TestSupport.outputDir + "/" + pictures[i][0]
                grabImage(card).save(path)
                verify(TestSupport.fileExists(path), path)
            }
        }
    }
}
