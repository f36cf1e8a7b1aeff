import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Sign-in and registration with the web service. The password lives only in
// its field and is cleared when the dialog closes.
Dialog {
    id: dialog

    property bool registering: false
    property bool busy: false

    modal: true
    closePolicy: busy ? Popup.NoAutoClose : Popup.CloseOnEscape
    anchors.centerIn: parent
    width: 380
    padding: 20
    title: registering ? qsTr("Create Account") : qsTr("Sign In")

    function openForSignIn() {
        registering = false
        open()
    }

    function submit() {
        if (busy || emailField.text.trim() === "" || passwordField.text === "")
            return
        busy = true
        if (registering)
            Authentication.register_async(emailField.text.trim(), passwordField.text)
        else
            Authentication.login_async(emailField.text.trim(), passwordField.text)
    }

    onClosed: {
        passwordField.text = ""
        busy = false
    }

    Connections {
        target: Authentication
        function onLoginFinished(success, code, message) {
            if (!dialog.busy)
                return
            dialog.busy = false
            if (success) {
                dialog.close()
                return
            }
            errorAlert.showApiError(code, qsTr("Sign In Failed"),
                                    qsTr("Unable to sign in. Please check your e-mail and password and try again."),
                                    message)
        }
        function onRegisterFinished(success, code, message) {
            if (!dialog.busy)
                return
            // A made account signs in next; the dialog stays busy until then.
            if (success)
                return
            dialog.busy = false
            errorAlert.showApiError(code, qsTr("Registration Failed"),
                                    qsTr("Unable to create the account. Please try again."), message)
        }
    }

    background: KVDialogChrome { }

    header: Label {
        text: dialog.title
        color: Theme.textPrimary
        font.pixelSize: Theme.titleFont + 4
        font.bold: true
        padding: 20
        bottomPadding: 0
    }

    contentItem: ColumnLayout {
        spacing: 12

        Label {
            text: qsTr("E-mail")
            color: Theme.textSecondary
            font.pixelSize: Theme.contentFont
        }
        KVTextField {
            id: emailField
            objectName: "emailField"
            Layout.fillWidth: true
            enabled: !dialog.busy
            placeholderTextValue: qsTr("name@example.com")
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            onAccepted: passwordField.forceActiveFocus()
        }
        Label {
            text: qsTr("Password")
            color: Theme.textSecondary
            font.pixelSize: Theme.contentFont
        }
        KVTextField {
            id: passwordField
            objectName: "passwordField"
            Layout.fillWidth: true
            enabled: !dialog.busy
            textEchoMode: TextInput.Password
            onAccepted: dialog.submit()
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 10

            KVBusyIndicator {
                objectName: "busyIndicator"
                running: dialog.busy
                visible: dialog.busy
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
            }
            Item { Layout.fillWidth: true }
            KVButton {
                objectName: "modeButton"
                text: dialog.registering ? qsTr("I Have an Account") : qsTr("Create Account")
                enabled: !dialog.busy
                onClicked: dialog.registering = !dialog.registering
            }
            KVButton {
                objectName: "submitButton"
                text: dialog.registering ? qsTr("Register") : qsTr("Sign In")
                enabled: !dialog.busy && emailField.text.trim() !== "" && passwordField.text !== ""
                onClicked: dialog.submit()
            }
        }
    }

    KVAlert {
        id: errorAlert
        objectName: "errorAlert"
        parent: Overlay.overlay
    }
}
