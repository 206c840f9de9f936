import QtQuick 2.3
import QkQml 1.0

// Holds the place of the recording root page (global, recording, streaming
// and overlay tabs) until it is built; its model is published already.
QkApplicationItem {
    id: page
    objectName: "dvrPage"
    applicationId: QkApplicationItem.Dvr
    // Seen only while the page is open in its shell.
    visible: dvrmodel ? dvrmodel.visible : false

    // The shell waits for each page it preloads to say it is ready.
    Component.onCompleted: NotifyLifecyclePreloadComplete()

    Text {
        objectName: "placeholderText"
        anchors.centerIn: parent
        horizontalAlignment: Text.AlignHCenter
        color: "#c8c8c8"
        text: "Kinrec recording settings\n(this page is not built yet)"
    }
}
