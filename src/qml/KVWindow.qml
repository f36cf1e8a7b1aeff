import QtQuick

// Base of the independent windows; present() brings an open window back.
Window {
    id: window
    transientParent: null

    function present() {
        window.showNormal()
        window.raise()
        window.requestActivate()
    }
}
