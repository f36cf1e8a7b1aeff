import QtQml
import Korvan

// The multi-group view's own display and stream settings, apart from every
// group's: each value is read once from the application settings when the
// object is made; each setter normalises, assigns and writes the value as
// text on every call, also when it did not change.
QtObject {
    id: settings

    readonly property int minCardWidth: LayoutConstants.smallViewMinWidth
    readonly property int maxCardWidth: LayoutConstants.smallViewMaxWidth

    property int cardWidth: readNumber("multiGroupCardWidth", 240)
    property string layoutMode: AppConfig.getAppSetting("multiGroupLayoutMode", "vertical")
    property string aspectMode: AppConfig.getAppSetting("multiGroupAspectMode", "phone_tall")
    property real customAspectRatio: readNumber("multiGroupCustomAspectRatio", 19.5 / 9)
    property string rotationMode: AppConfig.getAppSetting("multiGroupRotationMode", "portrait")
    property bool showControlButtons: AppConfig.getAppSetting("multiGroupShowControlButtons", "true") === "true"
    property int smallMaxSize: readNumber("multiGroupSmallMaxSize", 1280)
    property int smallMaxFps: readNumber("multiGroupSmallMaxFps", 60)
    property int smallBitRate: readNumber("multiGroupSmallBitRate", 8000000)
    property int bigViewWidth: readNumber("multiGroupBigViewWidth", 300)
    property int bigMaxSize: readNumber("multiGroupBigMaxSize", 1280)
    property int bigMaxFps: readNumber("multiGroupBigMaxFps", 60)
    property int bigBitRate: readNumber("multiGroupBigBitRate", 8000000)

    // Stored text is taken as it is; text that is no number (hand-edited,
    // or empty) reads as the default instead of NaN or 0.
    function readNumber(key, fallback) {
        const text = String(AppConfig.getAppSetting(key, String(fallback))).trim()
        const value = text === "" ? NaN : Number(text)
        return isFinite(value) ? value : fallback
    }

    function atLeast(value, low) {
        const number = Number(value)
        return Math.max(low, isFinite(number) ? Math.round(number) : low)
    }

    function setCardWidth(value) {
        const number = Number(value)
        cardWidth = Math.min(maxCardWidth, Math.max(minCardWidth, isFinite(number) ? Math.round(number) : minCardWidth))
        AppConfig.setAppSetting("multiGroupCardWidth", String(cardWidth))
    }

    function setLayoutMode(value) {
        layoutMode = value === "horizontal" ? "horizontal" : "vertical"
        AppConfig.setAppSetting("multiGroupLayoutMode", layoutMode)
    }

    function setAspectMode(value) {
        aspectMode = value
        AppConfig.setAppSetting("multiGroupAspectMode", String(value))
    }

    function setCustomAspectRatio(value) {
        const number = value === "" || value === null || value === undefined ? 0 : Number(value)
        customAspectRatio = Math.max(0.01, isFinite(number) ? number : 0)
        AppConfig.setAppSetting("multiGroupCustomAspectRatio", String(customAspectRatio))
    }

    function setRotationMode(value) {
        rotationMode = value
        AppConfig.setAppSetting("multiGroupRotationMode", String(value))
    }

    function setShowControlButtons(value) {
        showControlButtons = value === true
        AppConfig.setAppSetting("multiGroupShowControlButtons", showControlButtons ? "true" : "false")
    }

    function setSmallMaxSize(value) {
        smallMaxSize = atLeast(value, 240)
        AppConfig.setAppSetting("multiGroupSmallMaxSize", String(smallMaxSize))
    }

    function setSmallMaxFps(value) {
        smallMaxFps = atLeast(value, 1)
        AppConfig.setAppSetting("multiGroupSmallMaxFps", String(smallMaxFps))
    }

    function setSmallBitRate(value) {
        smallBitRate = atLeast(value, 1000000)
        AppConfig.setAppSetting("multiGroupSmallBitRate", String(smallBitRate))
    }

    function setBigViewWidth(value) {
        bigViewWidth = atLeast(value, LayoutConstants.bigViewMinWidth)
        AppConfig.setAppSetting("multiGroupBigViewWidth", String(bigViewWidth))
    }

    function setBigMaxSize(value) {
        bigMaxSize = atLeast(value, 240)
        AppConfig.setAppSetting("multiGroupBigMaxSize", String(bigMaxSize))
    }

    function setBigMaxFps(value) {
        bigMaxFps = atLeast(value, 1)
        AppConfig.setAppSetting("multiGroupBigMaxFps", String(bigMaxFps))
    }

    function setBigBitRate(value) {
        bigBitRate = atLeast(value, 1000000)
        AppConfig.setAppSetting("multiGroupBigBitRate", String(bigBitRate))
    }
}
