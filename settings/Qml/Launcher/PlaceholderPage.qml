import QtQuick 2.3
import QkQml 1.0
import "../Common"
import "../Common/Animation"

// Holds the place of a preferences page that is not built yet and says which
// page it stands for. Like every page of the panel it is seen only while
// enabled, fading in and out.
Item {
    id: page

    property string pageName: ""

    // The companion page's signal, so the window's connection has its target.
    signal toggleBackButtonVisibility(bool visible)

    opacity: enabled ? 1 : 0
    visible: opacity !== 0
    Behavior on opacity { QuickNumberAnimation {} }

    QkText {
        objectName: "placeholderText"
        anchors.centerIn: parent
        horizontalAlignment: Text.AlignHCenter
        text: page.pageName + "\n(this page is not built yet)"
        color: qkstyle.style.textLightGrayColor
        font.pixelSize: qkstyle.style.mediumFontSize
    }
}
