import QtQuick 2.3
import QkQml 1.0

// Placeholder of the launcher shell's window: a frame with the shell's
// application area, saying which window it stands for until the launcher
// itself is built.
QkApplicationWindow {
    id: launcher
    uiId: QkApplicationWindow.Launcher
    title: "Valtor Settings"
    width: 960
    height: 600
    visible: false
    color: "#1c1e24"

    Rectangle {
        id: caption
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 40
        color: "#2a2d35"
        Text {
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            text: "Valtor Settings"
            color: "#f0f0f0"
            font.pixelSize: 16
        }
    }

    Item {
        objectName: "qkAppArea"
        anchors { left: parent.left; right: parent.right; top: caption.bottom; bottom: parent.bottom }
        Text {
            anchors.centerIn: parent
            horizontalAlignment: Text.AlignHCenter
            text: "Launcher\n(placeholder: the launcher shell is not built yet)"
            color: "#b8bcc6"
            font.pixelSize: 20
        }
    }

    Component.onCompleted: NotifyLifecyclePreloadComplete()
}
