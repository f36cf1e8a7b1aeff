import QtQuick
import QtQuick.Controls
import QtTest
import Korvan
import KorvanAccountTest

TestCase {
    id: testCase
    name: "AccountWindows"
    width: 900
    height: 700
    visible: true
    when: windowShown

    Component { id: dialogComponent; MemberLoginDialog { } }
    Component { id: communityComponent; ScriptCommunityWindow { } }

    function signInWith(dialog, password) {
        const email = findChild(dialog, "emailField")
        const field = findChild(dialog, "passwordField")
        email.text = "ada@example.com"
        field.text = password
        mouseClick(findChild(dialog, "submitButton"))
    }

    function cleanup() {
        if (UserSession.isLoggedIn)
            UserSession.signOut()
    }

    function test_1_wrongPasswordShowsTheAlert() {
        const dialog = createTemporaryObject(dialogComponent, testCase)
        dialog.openForSignIn()
        tryCompare(dialog, "opened", true)
        signInWith(dialog, "wrong")
        const alert = findChild(dialog, "errorAlert")
        tryCompare(alert, "opened", true, 5000)
        compare(alert.alertTitle, "Sign In Failed")
        verify(dialog.opened)
        verify(!UserSession.isLoggedIn)
        compare(dialog.busy, false)
        alert.close()
    }

    function test_2_signInClosesTheDialog() {
        const dialog = createTemporaryObject(dialogComponent, testCase)
        dialog.openForSignIn()
        tryCompare(dialog, "opened", true)
        const email = findChild(dialog, "emailField")
        email.text = "ada@example.com"
        findChild(dialog, "passwordField").text = "correct-horse"
        wait(100)
        const image = grabImage(testCase)
        image.save(TestSupport.outputDir + "/member-login-dialog.png")
        mouseClick(findChild(dialog, "submitButton"))
        tryCompare(UserSession, "isLoggedIn", true, 5000)
        tryCompare(dialog, "opened", false, 5000)
        compare(UserSession.userEmail, "ada@example.com")
        compare(findChild(dialog, "passwordField").text, "")
    }

    function test_3_communityListsTheServiceItems() {
        const window = createTemporaryObject(communityComponent, testCase)
        window.show()
        const list = findChild(window.contentItem, "itemList")
        tryCompare(list, "count", 2, 5000)
        compare(window.items[0].name, "Racing")
        compare(window.items[1].name, "Farm tap")
        list.currentIndex = 0
        wait(200)
        const image = grabImage(window.contentItem)
        image.save(TestSupport.outputDir + "/script-community-window.png")
        window.close()
    }
}
