import QtQuick 2.3
import QtQuick.Controls 1.2

// A transparent layer over its parent with a spinner in its centre. While it
// shows, `background` (when set) is disabled, so nothing beneath takes input.
Rectangle {
    id: busyWindow

    property var background: null

    function showDialog() {
        if (background)
            background.enabled = false
        busyWindow.visible = true
        spinner.running = true
        spinner.visible = true
    }

    function hideDialog() {
        if (background)
            background.enabled = true
        busyWindow.visible = false
        spinner.running = false
        spinner.visible = false
    }

    anchors.fill: parent
    color: "transparent"
    visible: false

    BusyIndicator {
        id: spinner
        objectName: "busySpinner"
        anchors.centerIn: parent
        running: false
        visible: false
    }
}
