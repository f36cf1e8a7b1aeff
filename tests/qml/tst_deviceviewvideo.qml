import QtQuick
import QtTest
import Korvan
import KorvanTest

// The card's live picture in a real window: which video item the setting
// picks, real frames drawn after their planes are gone, the gates, the
// frame-rate count on a controlled clock, the waiting cover and clearing.
Item {
    id: scene
    width: 400
    height: 600

    Component {
        id: cardComponent
        DeviceView {}
    }

    Component {
        id: phoneComponent
        TestPhone {}
    }

    Component {
        id: clockComponent
        ManualCardClock {}
    }

    TestCase {
        name: "DeviceViewVideo"
        when: windowShown

        property string savedBackend
        property real savedBrightness

        function initTestCase() {
            savedBackend = AppConfig.videoRendererBackend
            savedBrightness = AppConfig.displayBrightness
        }

        function cleanupTestCase() {
            AppConfig.videoRendererBackend = savedBackend
            AppConfig.displayBrightness = savedBrightness
        }

        function makeCard(phone, properties) {
            const values = { width: 240, height: 420, controlButtonsWidth: 30, device: phone }
            for (const key in properties)
                values[key] = properties[key]
            const card = createTemporaryObject(cardComponent, scene, values)
            verify(card !== null)
            return card
        }

        function typeName(object) {
            return String(object).split("(")[0]
        }

        function colourDistance(a, b) {
            return Math.max(Math.abs(a.r - b.r), Math.abs(a.g - b.g), Math.abs(a.b - b.b)) * 255
        }

        function test_rendererChoice_data() {
            return [
                { tag: "opengl", setting: "opengl", type: "YuvFboItem" },
                { tag: "native", setting: "native", type: "YuvRhiItem" },
                { tag: "anything else", setting: "vulkan", type: "YuvRhiItem" }
            ]
        }

        function test_rendererChoice(data) {
            AppConfig.videoRendererBackend = data.setting
            const card = makeCard(null)
            const loader = findChild(card, "rendererLoader")
            compare(typeName(loader.item), data.type)
            AppConfig.displayBrightness = 0.1
            fuzzyCompare(loader.item.brightness, 0.1, 0.001)
            compare(loader.item.saturation, AppConfig.displaySaturation)
            AppConfig.displayBrightness = savedBrightness

            // The item follows the setting while the card exists.
            AppConfig.videoRendererBackend = data.type === "YuvFboItem" ? "native" : "opengl"
            verify(typeName(loader.item) !== data.type)
        }

        function test_frameShows_data() {
            return [ { tag: "native", setting: "native" }, { tag: "opengl", setting: "opengl" } ]
        }

        function test_frameShows(data) {
            AppConfig.videoRendererBackend = data.setting
            const phone = createTemporaryObject(phoneComponent, scene)
            const card = makeCard(phone)
            const renderer = findChild(card, "videoRenderer")
            const cover = findChild(card, "pendingVideoSurface")
            verify(!renderer.visible)
            verify(!cover.visible)

            phone.running = true
            verify(renderer.visible)
            verify(cover.visible)
            // The phone learns the size at which the picture is shown.
            compare(phone.showSize.width, renderer.width)

            phone.emitSolidFrame(64, 48, 81, 90, 240)
            compare(card.currentFrameSize, Qt.size(64, 48))
            verify(card.hasVideoFrame)
            compare(phone.frameSizeReports, 1)
            compare(phone.lastFrameSize, Qt.size(64, 48))
            verify(!cover.visible)

            const expected = TestSupport.videoColour(81, 90, 240)
            tryVerify(function() {
                const image = grabImage(renderer)
                return colourDistance(image.pixel(renderer.width / 2, renderer.height / 2), expected) <= 8
            }, 3000, "the frame's red shows")

            phone.emitSolidFrame(64, 48, 81, 90, 240)
            compare(phone.frameSizeReports, 2)
        }

        function test_bigViewElsewhereIgnoresFrames() {
            const phone = createTemporaryObject(phoneComponent, scene, { running: true, isBigView: true })
            const card = makeCard(phone)
            verify(findChild(card, "bigScreenPlaceholder").visible)
            phone.emitSolidFrame(64, 48, 81, 90, 240)
            compare(card.currentFrameSize, Qt.size(0, 0))
            compare(phone.frameSizeReports, 0)
            compare(card.fpsCounter, 0)

            // The big view's own card shows it.
            const bigCard = makeCard(phone, { embeddedBigMode: true })
            phone.emitSolidFrame(64, 48, 81, 90, 240)
            compare(bigCard.currentFrameSize, Qt.size(64, 48))
            compare(card.currentFrameSize, Qt.size(0, 0))
            compare(phone.frameSizeReports, 1)
        }

        function test_frameRate() {
            const clock = createTemporaryObject(clockComponent, scene)
            const phone = createTemporaryObject(phoneComponent, scene, { running: true })
            const card = makeCard(phone, { clock: clock })
            const start = card.lastFpsTime
            compare(start, clock.now)
            for (let i = 0; i < 60; ++i) {
                clock.advance(16)
                phone.emitSolidFrame(16, 16, 81, 90, 240)
            }
            compare(card.fpsCounter, 60)
            compare(card.currentFps, 0)
            clock.setNowMs(start + 1016)
            phone.emitSolidFrame(16, 16, 81, 90, 240)
            fuzzyCompare(card.currentFps, 60.039, 0.001)
            compare(card.fpsCounter, 0)
            compare(card.lastFpsTime, start + 1016)
        }

        function test_clearingAndCover() {
            const clock = createTemporaryObject(clockComponent, scene)
            const phone = createTemporaryObject(phoneComponent, scene, { running: true })
            const card = makeCard(phone, { clock: clock })
            const cover = findChild(card, "pendingVideoSurface")
            phone.emitSolidFrame(64, 48, 81, 90, 240)
            clock.advance(1000)
            phone.emitSolidFrame(64, 48, 81, 90, 240)
            verify(card.currentFps > 0)
            verify(!cover.visible)

            clock.advance(7)
            phone.stopSession()
            compare(card.currentFrameSize, Qt.size(0, 0))
            verify(!card.hasVideoFrame)
            compare(card.currentFps, 0)
            compare(card.fpsCounter, 0)
            compare(card.lastFpsTime, clock.now)
            verify(findChild(card, "startMirroringOverlay").visible)
            verify(!findChild(card, "fpsBadge").visible)

            // The next start shows the cover until a frame arrives.
            mouseClick(findChild(card, "startMirroringOverlay"))
            compare(phone.startCalls, 1)
            verify(cover.visible)
            phone.emitSolidFrame(64, 48, 81, 90, 240)
            verify(!cover.visible)
        }

        function test_badgeShowsRateOfItem() {
            const phone = createTemporaryObject(phoneComponent, scene, { running: true })
            const card = makeCard(phone)
            const badge = findChild(card, "fpsBadge")
            verify(!badge.visible)
            // The item reports the rate at which it draws about once a second.
            tryVerify(function() {
                phone.emitSolidFrame(64, 48, 81, 90, 240)
                return badge.visible
            }, 5000)
            const text = findChild(badge, "fpsText").text
            verify(/^\d+\.\d FPS$/.test(text), text)
        }

        // Two cards for the eye: a placeholder card and one showing a picture.
        function test_screenshot() {
            const idle = makeCard(createTemporaryObject(phoneComponent, scene), { x: 0, width: 190 })
            const phone = createTemporaryObject(phoneComponent, scene, { running: true })
            const live = makeCard(phone, { x: 200, width: 190 })
            // Red, green, blue and white quadrants.
            const quadrants = [81, 90, 240, 145, 54, 34, 41, 240, 110, 235, 128, 128]
            const renderer = findChild(live, "videoRenderer")
            const topLeft = renderer.mapToItem(scene, renderer.width / 4, renderer.height / 4)
            const bottomRight = renderer.mapToItem(scene, renderer.width * 3 / 4, renderer.height * 3 / 4)
            tryVerify(function() {
                phone.emitQuadrantFrame(96, 160, quadrants)
                const image = grabImage(scene)
                return colourDistance(image.pixel(topLeft.x, topLeft.y), TestSupport.videoColour(81, 90, 240)) <= 8
                    && colourDistance(image.pixel(bottomRight.x, bottomRight.y),
                                      TestSupport.videoColour(235, 128, 128)) <= 8
            }, 5000)
            grabImage(scene).save(TestSupport.outputDir + "/deviceview-cards.png")
        }
    }
}
