import QtQuick
import QtQuick.Window
import QtTest
import Korvan
import KorvanTest

// The full-screen device window's input area on a real X server with the
// real input adapter: the phone screen pointer keeps the system pointer
// inside the picture.
Item {
    id: scene
    width: 300
    height: 200

    Component { id: logComponent; CallLog {} }
    Component { id: controllerComponent; RecordingController {} }
    Component {
        id: proxyPhoneComponent
        QtObject {
            property bool running: true
            property var controller: null
            property var qtInputAdapter: null
            property var currentKeyMappingProfile: null
        }
    }
    Component {
        id: settingsComponent
        QtObject {
            property bool phoneCursorEnabled: true
            property bool customPointerEnabled: false
            function setPhoneCursorEnabled(enabled) { phoneCursorEnabled = enabled }
        }
    }
    Component { id: viewComponent; FullScreenDeviceView {} }

    TestCase {
        name: "FullScreenInputX11"
        when: windowShown

        function initTestCase() {
            verify(InputTestSupport.onX11, "runs on the xcb platform")
        }

        function test_phonePointerKeepsThePointerOneInside() {
            const phone = InputTestSupport.linkedPhone("x11-fullscreen", 1080, 2400)
            verify(phone)
            const log = createTemporaryObject(logComponent, scene)
            const proxy = createTemporaryObject(proxyPhoneComponent, scene, {
                controller: createTemporaryObject(controllerComponent, scene, { log: log }),
                qtInputAdapter: phone.qtInputAdapter
            })
            const view = createTemporaryObject(viewComponent, scene, {
                device: proxy, gameAssistantSettings: createTemporaryObject(settingsComponent, scene)
            })
            view.x = 100
            view.y = 100
            view.show()
            view.requestActivate()
            tryVerify(function() { return view.active }, InputTestSupport.scaledMs(5000))
            const area = view.mouseArea
            tryVerify(function() { return area.width > 0 && area.mapToGlobal(0, 0).x > 0 })
            const start = area.mapToGlobal(area.width / 2, area.height / 2)
            InputTestSupport.moveMouseTo(start.x, start.y)
            tryVerify(function() { return area.containsMouse }, InputTestSupport.scaledMs(5000))
            verify(area.phoneCursorConfineArmed)
            const topLeft = area.mapToGlobal(0, 0)
            for (let i = 0; i < 30; ++i) {
                InputTestSupport.moveMouseBy(0, 25)
                wait(10)
            }
            const bottom = Math.round(topLeft.y) + Math.round(area.height) - 1
            tryVerify(function() { return InputTestSupport.pointerPosition().y === bottom },
                      InputTestSupport.scaledMs(5000),
                      "the pointer stops one pixel inside: " + InputTestSupport.pointerPosition().y + " vs " + bottom)
            verify(area.phoneCursorConfineArmed)
            const shown = log.last("controller.showPhoneCursor")
            verify(shown.args[1] > 0.99 && shown.args[1] < 1, "the phone's pointer at the bottom edge: " + shown.args[1])
            view.gameAssistantSettings.setPhoneCursorEnabled(false)
            tryVerify(function() { return !area.phoneCursorConfineArmed })
            compare(log.count("controller.destroyPhoneCursor"), 1)
        }
    }
}
