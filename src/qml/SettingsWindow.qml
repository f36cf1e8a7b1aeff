import QtCore
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts

// The application settings: language, theme and appearance, picture
// brightness and saturation, renderer and data folder, big-screen windows,
// diagnostic logging and its export.
KVWindow {
    id: window

    readonly property var languages: [
        { label: "English", locale: "en_US" },
        { label: "繁體中文", locale: "zh_TW" },
        { label: "简体中文", locale: "zh_CN" },
        { label: "日本語", locale: "ja_JP" },
        { label: "한국어", locale: "ko_KR" },
        { label: "ไทย", locale: "th_TH" },
        { label: "Tiếng Việt", locale: "vi_VN" },
        { label: "Русский", locale: "ru_RU" },
        { label: "Türkçe", locale: "tr_TR" }
    ]
    readonly property var themes: [
        { label: qsTr("Graphite Blue"), id: "graphiteBlue" },
        { label: qsTr("Classic Green"), id: "classicGreen" },
        { label: qsTr("Warm Amber"), id: "warmAmber" },
        { label: qsTr("Rosy Smoke"), id: "rosySmoke" },
        { label: qsTr("Cherry Plum"), id: "cherryPlum" },
        { label: qsTr("Cyber Violet"), id: "cyberViolet" }
    ]
    readonly property var appearances: [
        { label: qsTr("Follow System"), mode: "system" },
        { label: qsTr("Light"), mode: "light" },
        { label: qsTr("Dark"), mode: "dark" }
    ]
    readonly property var renderers: [
        { label: qsTr("Native"), backend: "native" },
        { label: qsTr("OpenGL"), backend: "opengl" }
    ]
    property string exportMessage: ""
    property bool exportFailed: false

    width: 560
    height: 640
    minimumWidth: 460
    minimumHeight: 420
    title: qsTr("Settings")
    color: Theme.surfaceApp

    function indexOf(list, field, value) {
        for (let i = 0; i < list.length; ++i) {
            if (list[i][field] === value)
                return i
        }
        return -1
    }

    // The entry of a locale: its own, else that of its language ("zh" by
    // territory), else English.
    function localeIndex(locale) {
        const text = String(locale || "").replace("-", "_").toLowerCase()
        for (let i = 0; i < languages.length; ++i) {
            if (text === languages[i].locale.toLowerCase())
                return i
        }
        if (text.startsWith("zh"))
            return text.indexOf("tw") >= 0 || text.indexOf("hk") >= 0 ? 1 : 2
        for (let j = 3; j < languages.length; ++j) {
            if (text.startsWith(languages[j].locale.substring(0, 2)))
                return j
        }
        return 0
    }

    // Reads every control back from the settings.
    function reload() {
        languageCombo.currentIndex = localeIndex(AppConfig.getLocale())
        themeCombo.currentIndex = Math.max(0, indexOf(themes, "id", ColorManager.currentThemeId))
        appearanceCombo.currentIndex = Math.max(0, indexOf(appearances, "mode", ColorManager.appearanceMode))
        brightnessSlider.value = AppConfig.displayBrightness
        saturationSlider.value = AppConfig.displaySaturation
        rendererCombo.currentIndex = Math.max(0, indexOf(renderers, "backend", AppConfig.videoRendererBackend))
        dataFolderField.text = AppConfig.getDataRootPath()
        bigScreenWindowSwitch.checked = AppConfig.getAppSetting("bigScreenUseWindowMode", "false") === "true"
        diagnosticSwitch.checked = AppConfig.getDiagnosticLoggingEnabled()
        exportMessage = ""
    }

    function exportLogTo(path) {
        const target = String(path || "")
        if (target === "")
            return false
        const done = AppConfig.exportDiagnosticLog(target)
        exportFailed = !done
        exportMessage = done ? qsTr("Log exported to %1").arg(target)
                             : qsTr("Export failed: %1").arg(AppConfig.getDiagnosticLogLastError())
        return done
    }

    function localPath(url) {
        const text = url.toString()
        return text.startsWith("file://") ? decodeURIComponent(text.substring(7)) : text
    }

    onVisibleChanged: if (visible) reload()

    FileDialog {
        id: exportDialog
        title: qsTr("Export Log")
        fileMode: FileDialog.SaveFile
        nameFilters: [qsTr("Log files (*.log *.txt)"), qsTr("All files (*)")]
        onAccepted: window.exportLogTo(window.localPath(selectedFile))
    }

    ScrollView {
        anchors.fill: parent
        anchors.margins: 16
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 14

            Text {
                text: qsTr("Interface")
                color: Theme.accentPrimary
                font.pixelSize: Theme.titleFont
                font.bold: true
            }
            SettingsRow {
                label: qsTr("Language")
                KVComboBox {
                    id: languageCombo
                    objectName: "languageCombo"
                    Layout.preferredWidth: 180
                    model: window.languages.map(function(entry) { return entry.label })
                    onActivated: function(index) { AppConfig.setLocale(window.languages[index].locale) }
                }
            }
            SettingsRow {
                label: qsTr("Theme")
                KVComboBox {
                    id: themeCombo
                    objectName: "themeCombo"
                    Layout.preferredWidth: 180
                    model: window.themes.map(function(entry) { return entry.label })
                    onActivated: function(index) { ColorManager.setCurrentThemeId(window.themes[index].id) }
                }
            }
            SettingsRow {
                label: qsTr("Appearance")
                KVComboBox {
                    id: appearanceCombo
                    objectName: "appearanceCombo"
                    Layout.preferredWidth: 180
                    model: window.appearances.map(function(entry) { return entry.label })
                    onActivated: function(index) { ColorManager.setAppearanceMode(window.appearances[index].mode) }
                }
            }

            Text {
                Layout.topMargin: 6
                text: qsTr("Picture")
                color: Theme.accentPrimary
                font.pixelSize: Theme.titleFont
                font.bold: true
            }
            SettingsRow {
                label: qsTr("Brightness")
                Slider {
                    id: brightnessSlider
                    objectName: "brightnessSlider"
                    Layout.preferredWidth: 180
                    from: -0.25
                    to: 0.25
                    stepSize: 0.01
                    onMoved: AppConfig.displayBrightness = value
                }
                Text {
                    Layout.preferredWidth: 40
                    text: brightnessSlider.value.toFixed(2)
                    color: Theme.textSecondary
                    font.pixelSize: 12
                }
            }
            SettingsRow {
                label: qsTr("Saturation")
                Slider {
                    id: saturationSlider
                    objectName: "saturationSlider"
                    Layout.preferredWidth: 180
                    from: 0
                    to: 2
                    stepSize: 0.05
                    onMoved: AppConfig.displaySaturation = value
                }
                Text {
                    Layout.preferredWidth: 40
                    text: saturationSlider.value.toFixed(2)
                    color: Theme.textSecondary
                    font.pixelSize: 12
                }
            }
            SettingsRow {
                label: qsTr("Video Renderer")
                note: qsTr("Takes effect at the next start.")
                KVComboBox {
                    id: rendererCombo
                    objectName: "rendererCombo"
                    Layout.preferredWidth: 180
                    model: window.renderers.map(function(entry) { return entry.label })
                    onActivated: function(index) { AppConfig.setVideoRendererBackend(window.renderers[index].backend) }
                }
            }
            SettingsRow {
                label: qsTr("Open Big Screens as Windows")
                KVSwitch {
                    id: bigScreenWindowSwitch
                    objectName: "bigScreenWindowSwitch"
                    onToggled: AppConfig.setAppSetting("bigScreenUseWindowMode", checked ? "true" : "false")
                }
            }

            Text {
                Layout.topMargin: 6
                text: qsTr("Data")
                color: Theme.accentPrimary
                font.pixelSize: Theme.titleFont
                font.bold: true
            }
            SettingsRow {
                label: qsTr("Data Folder")
                note: qsTr("Takes effect at the next start.")
                KVTextField {
                    id: dataFolderField
                    objectName: "dataFolderField"
                    Layout.preferredWidth: 200
                    onEditingFinished: {
                        const path = text.trim()
                        if (path !== "" && path !== AppConfig.getDataRootPath())
                            AppConfig.setDataRootPath(path)
                    }
                }
            }
            SettingsRow {
                label: qsTr("Diagnostic Logging")
                note: AppConfig.getDiagnosticLogFilePath()
                KVSwitch {
                    id: diagnosticSwitch
                    objectName: "diagnosticSwitch"
                    onToggled: AppConfig.setDiagnosticLoggingEnabled(checked)
                }
                KVButton {
                    objectName: "exportLogButton"
                    text: qsTr("Export Log")
                    onClicked: {
                        const folder = StandardPaths.writableLocation(StandardPaths.DocumentsLocation)
                        exportDialog.currentFolder = folder
                        exportDialog.selectedFile = folder + "/" + AppConfig.getDiagnosticLogExportFileName()
                        exportDialog.open()
                    }
                }
            }
            Text {
                objectName: "exportMessage"
                Layout.fillWidth: true
                visible: window.exportMessage !== ""
                text: window.exportMessage
                color: window.exportFailed ? Theme.statusDanger : Theme.statusSuccess
                font.pixelSize: 12
                wrapMode: Text.WordWrap
            }
        }
    }
}
