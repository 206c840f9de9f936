import QtQuick 2.3
import QkQml 1.0

// Holds the place of the in-game popup's recording page until it is built.
QkApplicationItem {
    id: page
    objectName: "dvrPopupPage"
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
        text: "Kinrec in-game recording page\n(this page is not built yet)"
    }
}
