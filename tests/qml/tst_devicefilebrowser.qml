import QtQuick
import QtTest
import Korvan
import KorvanTest

// The phone file browser on a real phone whose adb is the fake one: the path
// bar, the listing and its order, folders with blanks and shell characters,
// late answers, and downloads of one and of several files.
Item {
    id: scene
    width: 1000
    height: 700

    readonly property string serial: "R58MFILES"
    readonly property string root: "/storage/emulated/0"
    readonly property string rootListing:
        "total 40\n"
        + "drwxrwx--x  5 root sdcard_rw 3488 2024-05-02 09:13 .\n"
        + "drwx--x--x  4 root sdcard_rw 3488 2024-04-30 18:02 ..\n"
        + "-rw-rw----  1 u0_a12 sdcard_rw 1023 2024-05-01 10:00 a.txt\n"
        + "drwxrwx--x  2 u0_a12 sdcard_rw 3488 2024-03-01 08:00 x;rm -rf y\n"
        + "-rw-rw----  1 u0_a12 sdcard_rw 1048575 2024-06-02 09:00 b.log\n"
        + "drwxrwx--x  2 u0_a12 sdcard_rw 3488 2024-03-02 08:00 My Folder\n"
        + "-rw-rw----  1 u0_a12 sdcard_rw 1073741824 2023-12-24 18:30 c.bin\n"
        + "drwxrwx--x  2 u0_a12 sdcard_rw 3488 2024-03-03 08:00 Download\n"
    readonly property string myFolderListing:
        "total 8\n-rw-rw----  1 u0_a12 sdcard_rw 5 2024-01-01 00:00 inside mine.txt\n"
    readonly property string shellFolderListing:
        "total 8\n-rw-rw----  1 u0_a12 sdcard_rw 5 2024-01-01 00:00 inside shell.txt\n"

    Component {
        id: dialogComponent
        DeviceFileBrowserDialog {}
    }

    // A phone of a group shared by another account: no file listing.
    Component {
        id: sharedPhoneComponent
        QtObject {
            property string nickname: "Shared"
            property string adbConnectionSerial: "remote-1"
        }
    }

    SignalSpy { id: listSpy; signalName: "fileListReady" }
    SignalSpy { id: pullSpy; signalName: "pullFileFinished" }

    TestCase {
        id: testCase
        name: "DeviceFileBrowser"
        when: windowShown

        property var phone: null
        property var dialog: null

        function listCall(path) {
            return ["-s", scene.serial, "shell", "ls", "-la", path]
        }

        function init() {
            DialogTest.on(listCall("'" + scene.root + "'"), scene.rootListing)
            DialogTest.on(listCall("'" + scene.root + "/My Folder'"), scene.myFolderListing)
            DialogTest.on(listCall("'" + scene.root + "/x;rm -rf y'"), scene.shellFolderListing)
            DialogTest.on(listCall("'/'"), "total 0\n")
            phone = DialogTest.makePhone(scene.serial, "Pixel")
            verify(phone)
            listSpy.target = phone
            pullSpy.target = phone
            listSpy.clear()
            pullSpy.clear()
            dialog = createTemporaryObject(dialogComponent, scene, { device: phone })
        }

        function cleanup() {
            if (dialog)
                dialog.close()
            listSpy.target = null
            pullSpy.target = null
            DialogTest.reset()
        }

        function openListed() {
            const answers = listSpy.count
            dialog.open()
            tryVerify(function() { return listSpy.count > answers && !dialog.isLoading }, 10 * DialogTest.timeFactorMs)
        }

        function rowNames() {
            const names = []
            for (let i = 0; i < dialog.fileModel.count; ++i)
                names.push(dialog.fileModel.get(i).name)
            return names
        }

        function findRow(name) {
            const list = findChild(dialog.contentItem, "fileList")
            for (let i = 0; i < list.contentItem.children.length; ++i) {
                const row = list.contentItem.children[i]
                if (row.objectName === "fileRow" && row.name === name)
                    return row
            }
            return null
        }

        function clickRow(name) {
            // Rows are made when the list lays itself out.
            tryVerify(function() { return findRow(name) !== null }, 5 * DialogTest.timeFactorMs, "row " + name)
            mouseClick(findRow(name))
        }

        function pathBarItems() {
            const items = []
            const bar = findChild(dialog.contentItem, "pathBar")
            const row = bar.children[0]
            for (let i = 0; i < row.children.length; ++i) {
                const segment = row.children[i]
                if (!segment.label && segment.label !== "")
                    continue
                for (let j = 0; j < segment.children.length; ++j) {
                    const text = segment.children[j]
                    if (text.visible && (text.objectName === "pathSegment" || text.objectName === "pathSeparator"))
                        items.push(text)
                }
            }
            return items
        }

        // Qt Quick's folder dialog accepts the folder it shows.
        function chooseFolder(folderDialog, folder) {
            folderDialog.currentFolder = "file://" + folder
            folderDialog.selectedFolder = "file://" + folder
            folderDialog.accept()
        }

        function listCalls() {
            return DialogTest.calls().filter(function(call) { return call[2] === "shell" && call[3] === "ls" })
        }

        function pullCalls() {
            return DialogTest.calls().filter(function(call) { return call[2] === "pull" })
        }

        function test_helpers() {
            compare(dialog.formatSize(-1), "")
            compare(dialog.formatSize(1023), "1023 B")
            compare(dialog.formatSize(1024), "1.0 KB")
            compare(dialog.formatSize(1048575), "1024.0 KB")
            compare(dialog.formatSize(1048576), "1.0 MB")
            compare(dialog.formatSize(1073741824), "1.00 GB")
            dialog.currentPath = "/"
            compare(dialog.fullPath("a"), "/a")
            dialog.currentPath = "/sdcard"
            compare(dialog.fullPath("a"), "/sdcard/a")
        }

        function test_pathBar() {
            openListed()
            const items = pathBarItems()
            compare(items.map(function(item) { return item.text }), ["/", "storage", " / ", "emulated", " / ", "0"])
            const segments = items.filter(function(item) { return item.objectName === "pathSegment" })
            for (let i = 0; i < segments.length; ++i) {
                const last = i === segments.length - 1
                compare(segments[i].inert, last, segments[i].text)
                compare(segments[i].font.bold, last, segments[i].text)
            }
            compare(findChild(dialog.contentItem, "fileBrowserTitle").text, "Pixel's Files")

            // "/" lists the root folder, which is empty.
            mouseClick(segments[0])
            tryCompare(dialog, "isLoading", false, 10 * DialogTest.timeFactorMs)
            compare(dialog.currentPath, "/")
            compare(dialog.errorText, "Empty directory")
            verify(findChild(dialog.contentItem, "fileBrowserMessage").visible)
            verify(!findChild(dialog.contentItem, "fileList").visible)
            compare(pathBarItems().map(function(item) { return item.text }), ["/"])
        }

        function test_listingOrderAndCells() {
            openListed()
            compare(rowNames(), ["Download", "My Folder", "x;rm -rf y", "b.log", "a.txt", "c.bin"])
            tryVerify(function() { return findRow("c.bin") !== null })
            const folder = findRow("Download")
            compare(findChild(folder, "fileRowDate").text, "")
            compare(findChild(folder, "fileRowSize").text, "")
            const file = findRow("c.bin")
            compare(findChild(file, "fileRowDate").text, "2023-12-24 18:30")
            compare(findChild(file, "fileRowSize").text, "1.00 GB")
        }

        function test_ticksAndFolders() {
            openListed()
            const download = findChild(dialog.contentItem, "fileBrowserDownload")
            verify(!download.enabled)
            clickRow("b.log")
            clickRow("a.txt")
            compare(dialog.selectedFiles, ["b.log", "a.txt"])
            verify(findRow("a.txt").ticked)
            compare(findChild(dialog.contentItem, "selectionSummary").text, "2 file(s) selected")
            verify(download.enabled)
            clickRow("b.log")
            compare(dialog.selectedFiles, ["a.txt"])

            // A folder is opened, never ticked, and the ticks go.
            clickRow("My Folder")
            compare(dialog.selectedFiles, [])
            tryCompare(dialog, "isLoading", false, 10 * DialogTest.timeFactorMs)
            compare(rowNames(), ["inside mine.txt"])
        }

        // Each folder name reaches the phone's shell as one quoted word.
        function test_foldersWithBlanksAndShellCharacters() {
            openListed()
            clickRow("My Folder")
            tryCompare(dialog, "isLoading", false, 10 * DialogTest.timeFactorMs)
            compare(dialog.currentPath, scene.root + "/My Folder")
            compare(rowNames(), ["inside mine.txt"])

            const segments = pathBarItems().filter(function(item) { return item.objectName === "pathSegment" })
            mouseClick(segments[3])
            tryCompare(dialog, "isLoading", false, 10 * DialogTest.timeFactorMs)
            compare(dialog.currentPath, scene.root)
            clickRow("x;rm -rf y")
            tryCompare(dialog, "isLoading", false, 10 * DialogTest.timeFactorMs)
            compare(rowNames(), ["inside shell.txt"])

            const calls = listCalls()
            verify(calls.some(function(call) { return call[5] === "'" + scene.root + "/My Folder'" && call.length === 6 }))
            verify(calls.some(function(call) { return call[5] === "'" + scene.root + "/x;rm -rf y'" && call.length === 6 }))
        }

        // The answer for a folder the user has left does not replace the
        // folder now shown.
        function test_lateAnswerIsDropped() {
            DialogTest.on(listCall("'" + scene.root + "/Download'"),
                          "-rw-rw----  1 u0_a12 sdcard_rw 5 2024-01-01 00:00 late.txt\n", 0, "",
                          2 * DialogTest.timeFactorMs)
            openListed()
            clickRow("Download")
            const segments = pathBarItems().filter(function(item) { return item.objectName === "pathSegment" })
            mouseClick(segments[segments.length - 2])
            tryCompare(dialog, "isLoading", false, 10 * DialogTest.timeFactorMs)
            compare(dialog.currentPath, scene.root)
            tryVerify(function() {
                for (let i = 0; i < listSpy.count; ++i) {
                    if (listSpy.signalArguments[i][1] === scene.root + "/Download")
                        return true
                }
                return false
            }, 10 * DialogTest.timeFactorMs)
            wait(0)
            compare(dialog.currentPath, scene.root)
            compare(rowNames(), ["Download", "My Folder", "x;rm -rf y", "b.log", "a.txt", "c.bin"])
        }

        function test_singleDownloadThroughTheSaver() {
            DialogTest.setPhone({ serial: scene.serial, files: { "/storage/emulated/0/b.log": "log text" } })
            const folder = DialogTest.makeFolder()
            openListed()
            clickRow("b.log")
            const saver = findChild(dialog, "fileBrowserSaver")
            verify(saver)
            // The user's downloads folder is not the test's to write.
            saver.initialFolderPath = folder
            mouseClick(findChild(dialog.contentItem, "fileBrowserDownload"))
            tryCompare(saver.platformDialog, "visible", true)
            // The file's own name is proposed.
            compare(saver.fileUrlToLocalPath(String(saver.platformDialog.selectedFile)), folder + "/b.log")
            saver.platformDialog.accept()
            compare(dialog.pendingPulls, 1)
            tryCompare(dialog, "visible", false, 10 * DialogTest.timeFactorMs)
            compare(pullCalls(), [["-s", scene.serial, "pull", "/storage/emulated/0/b.log", folder + "/b.log"]])
            compare(DialogTest.readFile(folder + "/b.log"), "log text")
        }

        // Three files into a folder at once; a failure counts; a file in the
        // folder is never replaced.
        function test_severalDownloadsIntoAFolder() {
            DialogTest.setPhone({
                serial: scene.serial,
                files: { "/storage/emulated/0/a.txt": "phone a", "/storage/emulated/0/b.log": "phone b" },
                failingPulls: ["/storage/emulated/0/c.bin"],
                delays: { pull: DialogTest.timeFactorMs }
            })
            const folder = DialogTest.makeFolder()
            verify(DialogTest.writeFile(folder + "/a.txt", "kept"))
            openListed()
            clickRow("a.txt")
            clickRow("b.log")
            clickRow("c.bin")
            mouseClick(findChild(dialog.contentItem, "fileBrowserDownload"))
            const folderDialog = findChild(dialog, "fileBrowserFolderDialog")
            verify(folderDialog)
            tryCompare(folderDialog, "visible", true)
            chooseFolder(folderDialog, folder)
            compare(dialog.pendingPulls, 3)
            // All three run side by side.
            tryVerify(function() { return pullCalls().length === 3 }, 10 * DialogTest.timeFactorMs)
            verify(dialog.visible)
            tryCompare(pullSpy, "count", 3, 20 * DialogTest.timeFactorMs)
            tryCompare(dialog, "visible", false)
            compare(dialog.pendingPulls, 0)
            compare(pullCalls().map(function(call) { return call[4] }).sort(),
                    [folder + "/a (2).txt", folder + "/b.log", folder + "/c.bin"])
            compare(DialogTest.readFile(folder + "/a.txt"), "kept")
            compare(DialogTest.readFile(folder + "/a (2).txt"), "phone a")
            compare(DialogTest.readFile(folder + "/b.log"), "phone b")
        }

        // Downloads of an earlier opening never close a later one.
        function test_closeDuringDownloadsAndReopen() {
            DialogTest.setPhone({
                serial: scene.serial,
                files: { "/storage/emulated/0/a.txt": "a", "/storage/emulated/0/b.log": "b" },
                delays: { pull: 2 * DialogTest.timeFactorMs }
            })
            const folder = DialogTest.makeFolder()
            openListed()
            clickRow("a.txt")
            clickRow("b.log")
            mouseClick(findChild(dialog.contentItem, "fileBrowserDownload"))
            const folderDialog = findChild(dialog, "fileBrowserFolderDialog")
            tryCompare(folderDialog, "visible", true)
            chooseFolder(folderDialog, folder)
            compare(dialog.pendingPulls, 2)
            tryVerify(function() { return pullCalls().length === 2 }, 10 * DialogTest.timeFactorMs)
            dialog.close()
            tryCompare(dialog, "visible", false)
            compare(dialog.pendingPulls, 0)
            openListed()
            tryCompare(pullSpy, "count", 2, 20 * DialogTest.timeFactorMs)
            wait(0)
            verify(dialog.visible)
            compare(dialog.pendingPulls, 0)
        }

        function test_phoneThatCannotListFiles() {
            const shared = createTemporaryObject(sharedPhoneComponent, scene)
            dialog.device = shared
            dialog.open()
            tryCompare(dialog, "visible", true)
            const message = findChild(dialog.contentItem, "fileBrowserUnsupported")
            verify(message.visible)
            compare(message.text, "File browsing is not available for this device.")
            verify(!findChild(dialog.contentItem, "fileBrowserTitle").visible)
            verify(!findChild(dialog.contentItem, "fileBrowserDownload").visible)
            compare(dialog.isLoading, false)
        }
    }
}
