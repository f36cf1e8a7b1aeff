import QtQuick
import Korvan

// The multi-group view's settings object: each value read once from the
// application settings, each setter rounding and bounding before it stores
// the value as text.
QtObject {
    id: settings
    readonly property int minCardWidth: LayoutConstants.smallViewMinWidth
    readonly property int maxCardWidth: LayoutConstants.smallViewMaxWidth
    property int cardWidth: Number(AppConfig.getAppSetting("multiGroupCardWidth", "240"))
    property string aspectMode: AppConfig.getAppSetting("multiGroupAspectMode", "phone_tall")
    property bool showControlButtons: AppConfig.getAppSetting("multiGroupShowControlButtons", "true") === "true"
    property int smallMaxSize: Number(AppConfig.getAppSetting("multiGroupSmallMaxSize", "1280"))
    property int smallMaxFps: Number(AppConfig.getAppSetting("multiGroupSmallMaxFps", "60"))
    property int smallBitRate: Number(AppConfig.getAppSetting("multiGroupSmallBitRate", "8000000"))
    property int bigViewWidth: Number(AppConfig.getAppSetting("multiGroupBigViewWidth", "300"))
    property int bigMaxSize: Number(AppConfig.getAppSetting("multiGroupBigMaxSize", "1280"))
    property int bigMaxFps: Number(AppConfig.getAppSetting("multiGroupBigMaxFps", "60"))
    property int bigBitRate: Number(AppConfig.getAppSetting("multiGroupBigBitRate", "8000000"))
    // Every value a setter was handed, in order.
    property var reports: []

    function store(name, key, value) {
        reports = reports.concat([{ name: name, value: value }])
        if (settings[name] === value)
            return
        settings[name] = value
        AppConfig.setAppSetting(key, String(value))
    }
    function bounded(value, low, high) { return Math.min(high, Math.max(low, Math.round(value))) }

    function setCardWidth(v) { store("cardWidth", "multiGroupCardWidth", bounded(v, minCardWidth, maxCardWidth)) }
    function setAspectMode(v) { store("aspectMode", "multiGroupAspectMode", v) }
    function setShowControlButtons(v) { store("showControlButtons", "multiGroupShowControlButtons", v) }
    function setSmallMaxSize(v) { store("smallMaxSize", "multiGroupSmallMaxSize", bounded(v, 240, Infinity)) }
    function setSmallMaxFps(v) { store("smallMaxFps", "multiGroupSmallMaxFps", bounded(v, 1, Infinity)) }
    function setSmallBitRate(v) { store("smallBitRate", "multiGroupSmallBitRate", bounded(v, 1000000, Infinity)) }
    function setBigViewWidth(v) {
        store("bigViewWidth", "multiGroupBigViewWidth", bounded(v, LayoutConstants.bigViewMinWidth, Infinity))
    }
    function setBigMaxSize(v) { store("bigMaxSize", "multiGroupBigMaxSize", bounded(v, 240, Infinity)) }
    function setBigMaxFps(v) { store("bigMaxFps", "multiGroupBigMaxFps", bounded(v, 1, Infinity)) }
    function setBigBitRate(v) { store("bigBitRate", "multiGroupBigBitRate", bounded(v, 1000000, Infinity)) }
}
