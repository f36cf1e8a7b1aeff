import QtQuick
import QtQuick.Dialogs
import "LocalFileAddress.js" as LocalFileAddress

// Chooses local files through the platform's open-file dialog and hands them
// over as local paths: one path, or a list of paths with `multiSelect`.
Item {
    id: picker

    property string title: qsTr("Select File")
    property var nameFilters: ["All files (*.*)"]
    property int fileMode: FileDialog.OpenFile
    property bool multiSelect: false
    property string initialFolderPath: ""
    // Called at every opening when set; its result replaces initialFolderPath.
    property var initialFolderProvider: null
    property var fileSelectedCallback
    property var fileRejectedCallback
    // The platform whose path rules apply.
    property string platformName: Qt.platform.os
    readonly property alias platformDialog: dialog

    signal fileAccepted(var filePath)
    signal fileRejected()
    signal filePathConverted(string originalUrl, string convertedPath)

    visible: false

    function open() {
        let folder = initialFolderPath
        if (typeof initialFolderProvider === "function")
            folder = initialFolderProvider()
        // An empty starting folder keeps the folder the dialog had.
        if (folder)
            dialog.currentFolder = localPathToFileUrl(folder)
        dialog.open()
    }

    function close() {
        dialog.close()
    }

    function convertFileUrlToLocalPath(urlString) {
        return LocalFileAddress.toLocalPath(urlString, platformName)
    }

    function convertMultipleFileUrls(fileUrls) {
        const paths = []
        for (let i = 0; i < fileUrls.length; ++i)
            paths.push(convertFileUrlToLocalPath(fileUrls[i]))
        return paths
    }

    function localPathToFileUrl(localPath) {
        return LocalFileAddress.toFileUrl(localPath, platformName)
    }

    function convertOne(address) {
        const text = String(address)
        const path = convertFileUrlToLocalPath(text)
        picker.filePathConverted(text, path)
        return path
    }

    function deliverAccepted() {
        try {
            let result
            if (multiSelect && dialog.selectedFiles.length > 0) {
                result = []
                for (let i = 0; i < dialog.selectedFiles.length; ++i)
                    result.push(convertOne(dialog.selectedFiles[i]))
            } else {
                const path = convertOne(dialog.selectedFile)
                result = multiSelect ? [path] : path
            }
            picker.fileAccepted(result)
            if (typeof fileSelectedCallback === "function")
                fileSelectedCallback(result)
        } catch (error) {
            console.error("文件路径处理出错:", error)
        }
    }

    FileDialog {
        id: dialog
        title: picker.title
        nameFilters: picker.nameFilters
        fileMode: picker.fileMode
        onAccepted: picker.deliverAccepted()
        onRejected: {
            picker.fileRejected()
            if (typeof picker.fileRejectedCallback === "function")
                picker.fileRejectedCallback()
        }
    }
}
