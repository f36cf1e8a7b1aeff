import QtQuick
import QtQuick.Controls

// The main window. The device area, menus and settings windows stand in it.
ApplicationWindow {
    id: mainWindow

    width: 1280
    height: 800
    minimumWidth: 800
    minimumHeight: 520
    x: Math.round((Screen.width - width) / 2)
    y: Math.round((Screen.height - height) / 2)
    visible: true
    title: qsTr("Korvan Veviv")
    color: Theme.surfaceApp

    // The account entry of the top bar.
    KVButton {
        id: accountButton
        objectName: "accountButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 10
        text: UserSession.isLoggedIn ? UserSession.userEmail : qsTr("Sign In")
        onClicked: {
            if (UserSession.isLoggedIn)
                accountMenu.popup(accountButton, 0, accountButton.height)
            else
                memberLoginDialog.openForSignIn()
        }
    }

    Menu {
        id: accountMenu
        MenuItem {
            text: qsTr("Script Community")
            onTriggered: scriptCommunityWindow.show()
        }
        MenuItem {
            text: qsTr("Sign Out")
            onTriggered: Authentication.logout()
        }
    }

    MemberLoginDialog {
        id: memberLoginDialog
        objectName: "memberLoginDialog"
    }

    ScriptCommunityWindow {
        id: scriptCommunityWindow
        requestSignIn: function() { memberLoginDialog.openForSignIn() }
    }

    Column {
        anchors.centerIn: parent
        spacing: 8

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Korvan Veviv")
            color: Theme.textPrimary
            font.pixelSize: 24
            font.bold: true
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Version %1").arg(AppConfig.currentVersion)
            color: Theme.textSecondary
            font.pixelSize: 13
        }
    }
}
