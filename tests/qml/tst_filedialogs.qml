import QtQuick
import QtQuick.Dialogs
import QtTest
import Korvan
import KorvanTest
import "../../src/qml/LocalFileAddress.js" as LocalFileAddress

// The shared file picker and file saver on Qt Quick's own dialogs: addresses
// turned into local paths, the starting folders, the callbacks and the
// results for one and several files.
Item {
    id: scene
    width: 900
    height: 700

    Component {
        id: pickerComponent
        FilePicker {}
    }
    Component {
        id: saverComponent
        FileSaver {}
    }

    SignalSpy { id: acceptedSpy; signalName: "fileAccepted" }
    SignalSpy { id: rejectedSpy; signalName: "fileRejected" }
    SignalSpy { id: convertedSpy; signalName: "filePathConverted" }

    TestCase {
        id: testCase
        name: "FileDialogs"
        when: windowShown

        function init() {
            acceptedSpy.clear()
            rejectedSpy.clear()
            convertedSpy.clear()
        }

        function watch(target) {
            acceptedSpy.target = target
            rejectedSpy.target = target
            convertedSpy.target = target
        }

        function test_addressConversion_data() {
            return [
                { tag: "escapes decoded", platform: "linux", text: "file:///tmp/My%20Files/a%C3%A9.apk",
                  path: "/tmp/My Files/aé.apk" },
                { tag: "plain path unchanged", platform: "linux", text: "/plain/path", path: "/plain/path" },
                { tag: "other scheme unchanged", platform: "linux", text: "qrc:/a%20b.png", path: "qrc:/a%20b.png" },
                { tag: "stray percent kept", platform: "linux", text: "file:///tmp/100%/a%2", path: "/tmp/100%/a%2" },
                { tag: "macOS address", platform: "osx", text: "file:///Users/a/b.txt", path: "/Users/a/b.txt" },
                { tag: "windows drive", platform: "windows", text: "file:///C:/a/b.txt", path: "C:/a/b.txt" }
            ]
        }

        function test_addressConversion(data) {
            const picker = createTemporaryObject(pickerComponent, scene, { platformName: data.platform })
            const saver = createTemporaryObject(saverComponent, scene, { platformName: data.platform })
            compare(picker.convertFileUrlToLocalPath(data.text), data.path)
            compare(saver.fileUrlToLocalPath(data.text), data.path)
        }

        function test_pathToAddress_data() {
            return [
                { tag: "empty", platform: "linux", path: "", url: "" },
                { tag: "address unchanged", platform: "linux", path: "file:///tmp/a.png", url: "file:///tmp/a.png" },
                { tag: "plain", platform: "linux", path: "/tmp/a.png", url: "file:///tmp/a.png" },
                { tag: "windows backslashes", platform: "windows", path: "C:\\a\\b.txt", url: "file:///C:/a/b.txt" },
                { tag: "blank and accent escaped", platform: "linux", path: "/tmp/My Files/aé.apk",
                  url: "file:///tmp/My%20Files/a%C3%A9.apk" },
                { tag: "hash, question mark and percent escaped", platform: "linux", path: "/tmp/a#1?b%.png",
                  url: "file:///tmp/a%231%3Fb%25.png" }
            ]
        }

        function test_pathToAddress(data) {
            const picker = createTemporaryObject(pickerComponent, scene, { platformName: data.platform })
            const saver = createTemporaryObject(saverComponent, scene, { platformName: data.platform })
            compare(picker.localPathToFileUrl(data.path), data.url)
            compare(saver.localPathToFileUrl(data.path), data.url)
            // A chosen path survives the way to an address and back.
            if (data.path !== "" && !data.path.startsWith("file://"))
                compare(LocalFileAddress.toLocalPath(data.url, data.platform),
                        data.platform === "windows" ? data.path.replace(/\\/g, "/") : data.path)
        }

        function test_convertMultipleFileUrls() {
            const picker = createTemporaryObject(pickerComponent, scene)
            compare(picker.convertMultipleFileUrls(["file:///a/x%201.txt", "/b/y.txt"]), ["/a/x 1.txt", "/b/y.txt"])
        }

        // Qt Quick's own open dialog takes its selection from its file list
        // when its accept() runs; the test sets the selection and reports the
        // acceptance the way the dialog does.
        function acceptSelection(platformDialog) {
            platformDialog.accepted()
            platformDialog.close()
        }

        // A real file whose folder and name need escapes in an address.
        function chosenFile(name) {
            const folder = DialogTest.makeFolder() + "/My Files"
            verify(DialogTest.makePath(folder))
            verify(DialogTest.writeFile(folder + "/" + name, "x"))
            return folder + "/" + name
        }

        function test_singleFileAccepted() {
            const path = chosenFile("aé.apk")
            let delivered = null
            const picker = createTemporaryObject(pickerComponent, scene, {
                fileSelectedCallback: function(path) { delivered = path }
            })
            watch(picker)
            picker.open()
            tryCompare(picker.platformDialog, "visible", true)
            picker.platformDialog.selectedFile = picker.localPathToFileUrl(path)
            acceptSelection(picker.platformDialog)
            compare(acceptedSpy.count, 1)
            compare(acceptedSpy.signalArguments[0][0], path)
            compare(convertedSpy.count, 1)
            compare(convertedSpy.signalArguments[0][1], path)
            compare(delivered, path)
        }

        function test_multiSelectDeliversAList() {
            const path = chosenFile("only one.txt")
            let delivered = null
            const picker = createTemporaryObject(pickerComponent, scene, {
                multiSelect: true, fileMode: FileDialog.OpenFiles,
                fileSelectedCallback: function(paths) { delivered = paths }
            })
            watch(picker)
            picker.open()
            tryCompare(picker.platformDialog, "visible", true)
            picker.platformDialog.selectedFile = picker.localPathToFileUrl(path)
            acceptSelection(picker.platformDialog)
            compare(acceptedSpy.count, 1)
            const paths = acceptedSpy.signalArguments[0][0]
            verify(Array.isArray(paths) || typeof paths === "object")
            compare(paths.length, 1)
            compare(paths[0], path)
            compare(delivered.length, 1)
        }

        function test_rejectionCallsBack() {
            let rejected = 0
            const picker = createTemporaryObject(pickerComponent, scene, {
                fileRejectedCallback: function() { ++rejected }
            })
            watch(picker)
            picker.open()
            tryCompare(picker.platformDialog, "visible", true)
            picker.platformDialog.reject()
            compare(rejectedSpy.count, 1)
            compare(rejected, 1)
            compare(acceptedSpy.count, 0)
        }

        function test_startingFolder() {
            const first = DialogTest.makeFolder()
            const second = DialogTest.makeFolder()
            let provided = first
            const picker = createTemporaryObject(pickerComponent, scene, {
                initialFolderPath: second,
                initialFolderProvider: function() { return provided }
            })
            // The provider's folder wins over the fixed one.
            picker.open()
            compare(String(picker.platformDialog.currentFolder), picker.localPathToFileUrl(first))
            picker.close()
            tryCompare(picker.platformDialog, "visible", false)
            // An empty answer keeps the folder the dialog had.
            provided = ""
            picker.open()
            compare(String(picker.platformDialog.currentFolder), picker.localPathToFileUrl(first))
            picker.close()
        }

        function test_saverProposesNameInFolder() {
            const folder = DialogTest.makeFolder()
            const saver = createTemporaryObject(saverComponent, scene, {
                initialFolderPath: folder, defaultFileName: "holiday photo.jpg"
            })
            watch(saver)
            saver.open()
            tryCompare(saver.platformDialog, "visible", true)
            compare(String(saver.platformDialog.currentFolder), saver.localPathToFileUrl(folder))
            compare(saver.fileUrlToLocalPath(String(saver.platformDialog.selectedFile)), folder + "/holiday photo.jpg")
            saver.platformDialog.accept()
            compare(acceptedSpy.count, 1)
            compare(acceptedSpy.signalArguments[0][0], folder + "/holiday photo.jpg")

            saver.open()
            tryCompare(saver.platformDialog, "visible", true)
            saver.platformDialog.reject()
            compare(rejectedSpy.count, 1)
        }
    }
}
