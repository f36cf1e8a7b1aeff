import QtQuick
import QtTest
import Korvan 1.0

TestCase {
    name: "ZizoRunClock"

    // What the run log overlay shows: the countdown while a run is active.
    QtObject {
        id: countdown
        property string serial: "emulator-5554"
        property string text: KorvanZizoRunClock.countdownForDevice(serial)
        property bool visible: text !== ""
    }

    function cleanup() {
        runClockDriver.endAll()
    }

    function test_noRunShowsNothing() {
        compare(KorvanZizoRunClock.countdownForDevice("emulator-5554"), "")
        compare(countdown.text, "")
        verify(!countdown.visible)
    }

    function test_runWithoutLimitShowsNothing() {
        const run = runClockDriver.beginRun("emulator-5554")
        compare(KorvanZizoRunClock.countdownForDevice("emulator-5554"), "")
        runClockDriver.publishForever(run)
        compare(KorvanZizoRunClock.countdownForDevice("emulator-5554"), "")
    }

    function test_remainingTime_data() {
        return [
            { tag: "90 seconds", remaining: 90 * 1000, text: "00:02" },
            { tag: "one hour", remaining: 3600 * 1000, text: "01:00" },
            { tag: "ninety minutes", remaining: 90 * 60 * 1000, text: "01:30" },
            { tag: "passed", remaining: -5000, text: "00:00" },
            { tag: "100 hours", remaining: 100 * 3600 * 1000, text: "100:00" }
        ]
    }
    function test_remainingTime(data) {
        const run = runClockDriver.beginRun("emulator-5554")
        runClockDriver.publish(run, data.remaining)
        compare(KorvanZizoRunClock.countdownForDevice("emulator-5554"), data.text)
        countdown.serial = ""
        countdown.serial = "emulator-5554"
        compare(countdown.text, data.text)
        verify(countdown.visible)
    }

    function test_countdownRounding_data() {
        return [
            { tag: "1 ms", remaining: 1, text: "00:01" },
            { tag: "one minute", remaining: 60000, text: "00:01" },
            { tag: "a minute and 1 ms", remaining: 60001, text: "00:02" },
            { tag: "zero", remaining: 0, text: "00:00" },
            { tag: "just under a day", remaining: 24 * 3600 * 1000 - 1, text: "24:00" }
        ]
    }
    function test_countdownRounding(data) {
        compare(runClockDriver.countdownText(data.remaining), data.text)
    }

    function test_onlyTheFirstDeadlineCounts() {
        const run = runClockDriver.beginRun("emulator-5554")
        runClockDriver.publish(run, 3600 * 1000)
        runClockDriver.publish(run, 10 * 60 * 1000)
        compare(KorvanZizoRunClock.countdownForDevice("emulator-5554"), "01:00")
    }

    function test_serialIsMatchedExactly() {
        const run = runClockDriver.beginRun("emulator-5554")
        runClockDriver.publish(run, 3600 * 1000)
        compare(KorvanZizoRunClock.countdownForDevice(" emulator-5554 "), "")
        compare(KorvanZizoRunClock.countdownForDevice("EMULATOR-5554"), "")
        compare(KorvanZizoRunClock.countdownForDevice("emulator-5556"), "")
    }

    function test_newerRunTakesOverWhenTheOlderEndsLater() {
        const first = runClockDriver.beginRun("emulator-5554")
        runClockDriver.publish(first, 3600 * 1000)
        const second = runClockDriver.beginRun("emulator-5554")
        compare(KorvanZizoRunClock.countdownForDevice("emulator-5554"), "")
        runClockDriver.publish(second, 2 * 3600 * 1000)
        runClockDriver.endRun(first)
        compare(KorvanZizoRunClock.countdownForDevice("emulator-5554"), "02:00")
        runClockDriver.endRun(second)
        compare(KorvanZizoRunClock.countdownForDevice("emulator-5554"), "")
    }

    function test_olderRunShowsNothingWhenTheNewerEndsFirst() {
        const first = runClockDriver.beginRun("emulator-5554")
        const second = runClockDriver.beginRun("emulator-5554")
        runClockDriver.publish(second, 2 * 3600 * 1000)
        runClockDriver.endRun(second)
        compare(KorvanZizoRunClock.countdownForDevice("emulator-5554"), "")
        // The older run no longer owns an entry, so its deadline shows nowhere.
        runClockDriver.publish(first, 3600 * 1000)
        compare(KorvanZizoRunClock.countdownForDevice("emulator-5554"), "")
    }
}
