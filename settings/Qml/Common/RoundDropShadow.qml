import QtQuick 2.3
import QtQuick.Controls 1.2

// Nine-patch shadow reaching 14 pixels beyond its parent on every side.
BorderImage {
    property bool rounded: true

    source: rounded ? "qrc:/img/shadow.png" : "qrc:/img/shadow_square.png"
    anchors.fill: parent
    anchors.margins: -14
    border.left: 24
    border.right: 24
    border.top: 24
    border.bottom: 24
}
