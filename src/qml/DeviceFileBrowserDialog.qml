import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtCore
import QtQuick.Dialogs
import "ColorMath.js" as ColorMath
import "LocalFileAddress.js" as LocalFileAddress

// Browses the storage of one phone, a folder at a time, and downloads the
// ticked files: one through the save dialog, several into a chosen folder.
KVModalDialog {
    id: dialog

    property var device: null
    property string currentPath: "/storage/emulated/0"
    property var selectedFiles: []
    property int pendingPulls: 0
    property bool isLoading: false
    property string errorText: ""
    readonly property int colDateWidth: 120
    readonly property int colSizeWidth: 80
    readonly property int colSpacing: 16
    readonly property int colMargin: 12
    readonly property int scrollBarWidth: 8
    readonly property int scrollBarSpacing: 6

    readonly property color rowFillColor: ColorMath.withAlpha(Theme.surfacePanel, 0.95)
    readonly property color rowAlternateFillColor: ColorMath.withAlpha(Theme.surfaceSubtle, 0.9)
    readonly property color rowSeparatorColor: ColorMath.withAlpha(Theme.borderDefault, 0.18)
    readonly property color headerFillColor: ColorMath.withAlpha(Theme.surfacePanel, 0.95)
    readonly property color headerBorderColor: ColorMath.withAlpha(Theme.borderDefault, 0.3)

    // A phone of a group shared by another account cannot list its files.
    readonly property bool browsingSupported: !device || typeof device.listFiles === "function"
    // The phone whose answers this opening takes; null while closed.
    property var connectedDevice: null
    // Remote paths of this opening's downloads still awaited.
    property var awaitedPulls: []

    readonly property alias fileModel: fileModel
    readonly property alias breadcrumbModel: breadcrumbModel

    dialogWidth: 800
    dialogHeight: 520

    function isSelected(name) {
        return selectedFiles.indexOf(name) >= 0
    }

    function toggleSelect(file) {
        const next = selectedFiles.slice()
        const at = next.indexOf(file.name)
        if (at >= 0)
            next.splice(at, 1)
        else
            next.push(file.name)
        selectedFiles = next
    }

    function fullPath(name) {
        return currentPath + (currentPath.endsWith("/") ? "" : "/") + name
    }

    function formatSize(bytes) {
        if (bytes < 0)
            return ""
        if (bytes < 1024)
            return bytes + " B"
        if (bytes < 1048576)
            return (bytes / 1024).toFixed(1) + " KB"
        if (bytes < 1073741824)
            return (bytes / 1048576).toFixed(1) + " MB"
        return (bytes / 1073741824).toFixed(2) + " GB"
    }

    function updateBreadcrumb() {
        breadcrumbModel.clear()
        breadcrumbModel.append({ label: "/", segPath: "/" })
        const pieces = currentPath.split("/").filter(function(piece) { return piece !== "" })
        for (let i = 0; i < pieces.length; ++i)
            breadcrumbModel.append({ label: pieces[i], segPath: "/" + pieces.slice(0, i + 1).join("/") })
    }

    function loadCurrentPath() {
        selectedFiles = []
        isLoading = true
        errorText = ""
        fileModel.clear()
        updateBreadcrumb()
        if (device)
            device.listFiles(currentPath)
    }

    function openFolder(path) {
        currentPath = path
        loadCurrentPath()
    }

    function onFileListReady(files, path) {
        // A late answer for a folder the user has left would show its rows
        // under the folder now shown.
        if (path !== currentPath)
            return
        isLoading = false
        fileModel.clear()
        if (!files || files.length === 0) {
            errorText = qsTr("Empty directory")
            return
        }
        errorText = ""
        const folders = []
        const plainFiles = []
        for (let i = 0; i < files.length; ++i)
            (files[i].isDir ? folders : plainFiles).push(files[i])
        folders.sort(function(a, b) { return String(a.name).localeCompare(String(b.name)) })
        plainFiles.sort(function(a, b) { return String(b.modified).localeCompare(String(a.modified)) })
        const rows = folders.concat(plainFiles)
        for (let j = 0; j < rows.length; ++j) {
            fileModel.append({ name: String(rows[j].name), isDir: !!rows[j].isDir, size: Number(rows[j].size),
                               modified: String(rows[j].modified) })
        }
    }

    function onPullFinished(success, remotePath) {
        const at = awaitedPulls.indexOf(remotePath)
        if (at < 0)
            return
        const rest = awaitedPulls.slice()
        rest.splice(at, 1)
        awaitedPulls = rest
        if (pendingPulls > 0)
            pendingPulls -= 1
        if (pendingPulls === 0)
            close()
    }

    function startPulls(remotePaths, localPaths) {
        awaitedPulls = awaitedPulls.concat(remotePaths)
        pendingPulls = awaitedPulls.length
        for (let i = 0; i < remotePaths.length; ++i)
            device.pullFile(remotePaths[i], localPaths[i])
    }

    function download() {
        if (selectedFiles.length === 1) {
            fileSaver.defaultFileName = selectedFiles[0]
            fileSaver.open()
        } else if (selectedFiles.length > 1) {
            folderDialog.currentFolder = StandardPaths.writableLocation(StandardPaths.DownloadLocation)
            folderDialog.open()
        }
    }

    function downloadOneTo(localPath) {
        if (!device || selectedFiles.length !== 1)
            return
        startPulls([fullPath(selectedFiles[0])], [localPath])
    }

    function downloadAllInto(folder) {
        if (!device || selectedFiles.length === 0 || folder === "")
            return
        const names = selectedFiles.slice()
        const remotePaths = names.map(function(name) { return fullPath(name) })
        startPulls(remotePaths, downloadTargets.plan(folder, names))
    }

    onOpened: {
        if (!device || !browsingSupported)
            return
        connectedDevice = device
        loadCurrentPath()
    }

    onClosed: {
        connectedDevice = null
        selectedFiles = []
        fileModel.clear()
        // Downloads of this opening that end later count for no other opening.
        pendingPulls = 0
        awaitedPulls = []
    }

    Connections {
        target: dialog.connectedDevice
        ignoreUnknownSignals: true
        function onFileListReady(files, path) { dialog.onFileListReady(files, path) }
        function onPullFileFinished(success, remotePath) { dialog.onPullFinished(success, remotePath) }
    }

    ListModel { id: fileModel }
    ListModel { id: breadcrumbModel }
    DownloadTargets { id: downloadTargets }

    FileSaver {
        id: fileSaver
        objectName: "fileBrowserSaver"
        title: qsTr("Save File")
        onFileAccepted: function(filePath) { dialog.downloadOneTo(filePath) }
    }

    FolderDialog {
        id: folderDialog
        objectName: "fileBrowserFolderDialog"
        title: qsTr("Select Download Folder")
        onAccepted: dialog.downloadAllInto(LocalFileAddress.toLocalPath(String(selectedFolder), Qt.platform.os))
    }

    contentItem: Item {
        Text {
            objectName: "fileBrowserUnsupported"
            anchors.centerIn: parent
            visible: !dialog.browsingSupported
            text: qsTr("File browsing is not available for this device.")
            color: Theme.textMuted
            font.pixelSize: Theme.contentFont
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 10
            spacing: 8
            visible: dialog.browsingSupported

            Text {
                objectName: "fileBrowserTitle"
                text: !dialog.device ? qsTr("Device Files")
                                     : qsTr("%1's Files").arg(dialog.device.nickname ? dialog.device.nickname
                                                                                      : dialog.device.adbConnectionSerial)
                color: Theme.textPrimary
                font.pixelSize: Theme.titleFont
                font.bold: true
            }

            KVSection {
                objectName: "pathBar"
                Layout.fillWidth: true
                Layout.preferredHeight: 36
                sectionRadius: 6

                Row {
                    id: pathRow
                    anchors.fill: parent
                    anchors.margins: 6
                    clip: true

                    Repeater {
                        model: breadcrumbModel
                        delegate: Row {
                            id: segment
                            required property int index
                            required property string label
                            required property string segPath
                            readonly property bool isLast: index === breadcrumbModel.count - 1

                            Text {
                                objectName: "pathSeparator"
                                visible: segment.index > 1
                                height: 24
                                verticalAlignment: Text.AlignVCenter
                                text: " / "
                                color: Theme.textMuted
                                font.pixelSize: Theme.contentFont
                            }
                            Text {
                                objectName: "pathSegment"
                                height: 24
                                verticalAlignment: Text.AlignVCenter
                                text: segment.label
                                color: segment.isLast ? Theme.textPrimary : Theme.accentPrimary
                                font.pixelSize: Theme.contentFont
                                font.bold: segment.isLast
                                readonly property bool inert: segment.isLast

                                MouseArea {
                                    anchors.fill: parent
                                    enabled: !segment.isLast
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: dialog.openFolder(segment.segPath)
                                }
                            }
                        }
                    }
                }
            }

            KVSection {
                objectName: "filePanel"
                Layout.fillWidth: true
                Layout.fillHeight: true
                sectionRadius: 8
                sectionBorderWidth: 1
                sectionFillColor: ColorMath.withAlpha(Theme.surfaceApp, 0.76)
                sectionBorderColor: ColorMath.withAlpha(Theme.borderDefault, 0.24)

                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 6

                    Rectangle {
                        objectName: "columnHeader"
                        Layout.fillWidth: true
                        Layout.rightMargin: dialog.scrollBarWidth + dialog.scrollBarSpacing
                        Layout.preferredHeight: 36
                        radius: 8
                        color: dialog.headerFillColor
                        border.width: 1
                        border.color: dialog.headerBorderColor

                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: dialog.colMargin
                            anchors.rightMargin: dialog.colMargin
                            spacing: dialog.colSpacing
                            Text {
                                Layout.fillWidth: true
                                text: qsTr("Name")
                                color: Theme.textMuted
                                font.pixelSize: Theme.contentFont
                            }
                            Text {
                                Layout.preferredWidth: dialog.colDateWidth
                                text: qsTr("Date Modified")
                                color: Theme.textMuted
                                font.pixelSize: Theme.contentFont
                            }
                            Text {
                                Layout.preferredWidth: dialog.colSizeWidth
                                text: qsTr("Size")
                                color: Theme.textMuted
                                font.pixelSize: Theme.contentFont
                            }
                        }
                    }

                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true

                        ListView {
                            id: fileList
                            objectName: "fileList"
                            anchors.left: parent.left
                            anchors.top: parent.top
                            anchors.bottom: parent.bottom
                            anchors.right: parent.right
                            anchors.rightMargin: dialog.scrollBarWidth + dialog.scrollBarSpacing
                            clip: true
                            visible: !dialog.isLoading && dialog.errorText === ""
                            boundsBehavior: Flickable.StopAtBounds
                            model: fileModel
                            // Beside the list; dragging it moves the list, which it follows otherwise.
                            ScrollBar.vertical: ScrollBar {
                                objectName: "fileListScrollBar"
                                parent: fileList.parent
                                anchors.right: parent.right
                                anchors.top: parent.top
                                anchors.bottom: parent.bottom
                                width: dialog.scrollBarWidth
                                visible: fileList.visible
                                policy: ScrollBar.AlwaysOn
                                active: fileList.moving || hovered || pressed
                            }

                            delegate: Rectangle {
                                id: row
                                objectName: "fileRow"
                                required property int index
                                required property string name
                                required property bool isDir
                                required property real size
                                required property string modified
                                readonly property bool ticked: !isDir && dialog.isSelected(name)

                                width: ListView.view.width
                                height: 38
                                color: ticked ? ColorMath.withAlpha(Theme.accentPrimary, 0.18)
                                     : rowMouse.containsMouse ? ColorMath.withAlpha(Theme.surfaceInteractive, 0.92)
                                     : index % 2 === 0 ? dialog.rowFillColor : dialog.rowAlternateFillColor
                                Behavior on color { ColorAnimation { duration: 100 } }

                                RowLayout {
                                    anchors.fill: parent
                                    anchors.leftMargin: dialog.colMargin
                                    anchors.rightMargin: dialog.colMargin
                                    spacing: dialog.colSpacing
                                    Text {
                                        objectName: "fileRowName"
                                        Layout.fillWidth: true
                                        text: row.name
                                        elide: Text.ElideMiddle
                                        color: Theme.textPrimary
                                        font.pixelSize: Theme.contentFont
                                    }
                                    Text {
                                        objectName: "fileRowDate"
                                        Layout.preferredWidth: dialog.colDateWidth
                                        text: row.isDir ? "" : row.modified
                                        color: Theme.textMuted
                                        font.pixelSize: Theme.contentFont
                                    }
                                    Text {
                                        objectName: "fileRowSize"
                                        Layout.preferredWidth: dialog.colSizeWidth
                                        text: row.isDir ? "" : dialog.formatSize(row.size)
                                        color: Theme.textMuted
                                        font.pixelSize: Theme.contentFont
                                    }
                                }
                                Rectangle {
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.bottom: parent.bottom
                                    height: 1
                                    color: dialog.rowSeparatorColor
                                }
                                MouseArea {
                                    id: rowMouse
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: {
                                        if (row.isDir)
                                            dialog.openFolder(dialog.fullPath(row.name))
                                        else
                                            dialog.toggleSelect({ name: row.name })
                                    }
                                }
                            }
                        }

                        KVBusyIndicator {
                            objectName: "fileBrowserBusy"
                            anchors.centerIn: parent
                            visible: dialog.isLoading
                            running: dialog.isLoading
                        }

                        Text {
                            objectName: "fileBrowserMessage"
                            anchors.centerIn: parent
                            visible: !dialog.isLoading && dialog.errorText !== ""
                            text: dialog.errorText
                            color: Theme.textMuted
                            font.pixelSize: Theme.contentFont
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    objectName: "selectionSummary"
                    Layout.fillWidth: true
                    text: dialog.selectedFiles.length > 0 ? qsTr("%1 file(s) selected").arg(dialog.selectedFiles.length) : ""
                    elide: Text.ElideMiddle
                    color: Theme.textMuted
                    font.pixelSize: Theme.contentFont
                }
                KVButton {
                    objectName: "fileBrowserCancel"
                    text: qsTr("Cancel")
                    onClicked: dialog.close()
                }
                KVButton {
                    objectName: "fileBrowserDownload"
                    text: qsTr("Download")
                    visualStyle: "dialogPrimary"
                    enabled: dialog.selectedFiles.length > 0
                    onClicked: dialog.download()
                }
            }
        }
    }
}
