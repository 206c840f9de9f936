import QtQuick 2.3

// Holds the place of the in-game popup's recording page until it is built.
Item {
    id: page
    objectName: "dvrPopupPage"

    Text {
        objectName: "placeholderText"
        anchors.centerIn: parent
        horizontalAlignment: Text.AlignHCenter
        color: "#c8c8c8"
        text: "Kinrec in-game recording page\n(this page is not built yet)"
    }
}
