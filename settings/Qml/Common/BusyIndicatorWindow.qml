import QtQuick 2.0
import QtGraphicalEffects 1.0
import QtQuick.Controls 1.2
import QkQml 1.0

// A transparent layer over its parent with a spinner in its centre. While it
// shows, `background` (when set) is disabled, so nothing beneath takes input.
// The calls are not counted: one hideDialog() ends any number of showDialog().
Rectangle {
    id: dialogBox

    property var background: null

    // Declared for the dialog family's interface; this overlay has no buttons.
    signal dialogButton1Clicked()
    signal dialogButton2Clicked()

    function showDialog() {
        if (background)
            background.enabled = false
        dialogBox.visible = true
        busyIndication.running = true
        busyIndication.visible = true
    }

    function hideDialog() {
        if (background)
            background.enabled = true
        dialogBox.visible = false
        busyIndication.running = false
        busyIndication.visible = false
    }

    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    color: "transparent"
    visible: false

    BusyIndicator {
        id: busyIndication
        objectName: "busySpinner"
        anchors.centerIn: parent
        running: false
        visible: false
    }
}
