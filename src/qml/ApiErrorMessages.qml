pragma Singleton
import QtQuick

// Texts for the error answers of the web service.
QtObject {
    // The service's error codes with their texts, by numeric code; marked for
    // translation here and translated where they are shown.
    readonly property var codeMessages: ({
        2009: QT_TR_NOOP("Your sign-in has expired. Please sign in again.")
    })

    function _normalized(backendMessage) {
        if (backendMessage === undefined || backendMessage === null)
            return ""
        return String(backendMessage).trim().toLowerCase()
    }

    function requiresClientUpdate(backendMessage) {
        const text = _normalized(backendMessage)
        return text === "missing request signature" || text === "invalid request signature"
    }

    function message(code, fallbackMessage, backendMessage) {
        const text = _normalized(backendMessage)
        if (text === "request timestamp expired" || text === "invalid timestamp")
            return qsTr("System time is incorrect. Please correct your clock and try again.")
        if (requiresClientUpdate(backendMessage))
            return qsTr("This version is temporarily unavailable. Please download and install the latest version and try again.")
        const known = codeMessages[Number(code)]
        if (known !== undefined && known !== "")
            return qsTr(known)
        if (fallbackMessage !== undefined && fallbackMessage !== null && String(fallbackMessage) !== "")
            return String(fallbackMessage)
        return qsTr("Operation failed, please try again.")
    }
}
