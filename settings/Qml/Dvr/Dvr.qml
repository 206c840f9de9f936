import QtQuick 2.3

// Holds the place of the recording root page (global, recording, streaming
// and overlay tabs) until it is built; its model is published already.
Item {
    id: page
    objectName: "dvrPage"

    Text {
        objectName: "placeholderText"
        anchors.centerIn: parent
        horizontalAlignment: Text.AlignHCenter
        color: "#c8c8c8"
        text: "Kinrec recording settings\n(this page is not built yet)"
    }
}
