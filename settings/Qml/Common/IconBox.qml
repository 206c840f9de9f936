import QtQuick 2.3
import QtGraphicalEffects 1.0
import "Animation"

// One icon centred in a box, decoded at the window's DPI so it stays sharp
// once the page is scaled, optionally drawn in one flat colour.
Item {
    id: rootItem

    property string icon: ""
    property int iconSize: 32
    property bool iconColorOverlay: false
    property alias iconOverlayColor: iconColor.color
    property alias iconRotation: iconImage.rotation
    property string bgColor: "transparent"

    width: 64
    height: 64

    Rectangle {
        anchors.fill: parent
        color: rootItem.bgColor
    }

    Item {
        id: iconItem
        width: rootItem.width
        height: rootItem.height

        Image {
            id: iconImage
            objectName: "iconImage"
            anchors.centerIn: parent
            width: rootItem.iconSize
            height: rootItem.iconSize
            fillMode: Image.PreserveAspectFit
            source: rootItem.icon
            sourceSize.width: rootItem.iconSize * ((typeof launcherWindow !== "undefined" && launcherWindow) ? launcherWindow.dpi : 1)
            sourceSize.height: rootItem.iconSize * ((typeof launcherWindow !== "undefined" && launcherWindow) ? launcherWindow.dpi : 1)
        }

        ColorOverlay {
            id: iconColor
            objectName: "iconColor"
            anchors.fill: iconImage
            source: iconImage
            rotation: iconImage.rotation
            visible: rootItem.iconColorOverlay
            // The colour of the document that creates the box, unless a user
            // sets iconOverlayColor.
            color: typeof fgColor !== "undefined" ? fgColor : "transparent"
        }
    }
}
