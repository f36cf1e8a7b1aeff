import QtQuick
import QtCore
import QtQuick.Dialogs
import "LocalFileAddress.js" as LocalFileAddress

// Asks for a local file to save to through the platform's save-file dialog,
// proposing a folder (the downloads folder by default) and a file name.
Item {
    id: saver

    property string title: qsTr("Save File")
    property string initialFolderPath: ""
    property string defaultFileName: ""
    // The platform whose path rules apply.
    property string platformName: Qt.platform.os
    readonly property alias platformDialog: dialog

    signal fileAccepted(string filePath)
    signal fileRejected()

    visible: false

    function open() {
        const folder = initialFolderPath !== ""
            ? initialFolderPath
            : String(StandardPaths.writableLocation(StandardPaths.DownloadLocation))
        dialog.currentFolder = localPathToFileUrl(folder)
        if (defaultFileName !== "")
            dialog.selectedFile = localPathToFileUrl(fileUrlToLocalPath(folder) + "/" + defaultFileName)
        dialog.open()
    }

    function close() {
        dialog.close()
    }

    function localPathToFileUrl(localPath) {
        return LocalFileAddress.toFileUrl(localPath, platformName)
    }

    function fileUrlToLocalPath(urlString) {
        return LocalFileAddress.toLocalPath(urlString, platformName)
    }

    FileDialog {
        id: dialog
        title: saver.title
        fileMode: FileDialog.SaveFile
        onAccepted: saver.fileAccepted(saver.fileUrlToLocalPath(String(selectedFile)))
        onRejected: saver.fileRejected()
    }
}
