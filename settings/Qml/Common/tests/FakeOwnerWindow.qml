import QtQuick 2.3

// Stands in for the shell window that owns a pop-up menu: its screen place,
// DPI and state, and activation handed back to the test's own window.
FakeShellWindow {
    property real x: 100
    property real y: 50
    property bool maximized: false
    property var activateTarget: null
    property int activateRequests: 0

    function isFullScreenOrMaximized() {
        return maximized
    }
    function requestActivate() {
        activateRequests += 1
        if (activateTarget)
            activateTarget.requestActivate()
    }
}
