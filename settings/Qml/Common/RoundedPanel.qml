import QtQuick 2.3
import QtQuick.Controls 1.2
import QtGraphicalEffects 1.0

// Clips its content, optionally to rounded corners through an opacity mask,
// with an optional soft shadow behind it.
Item {
    id: root

    property bool rounded: true
    property bool roundedBottom: false
    readonly property bool isMaskUsed: rounded || roundedBottom
    property alias hasShadow: shadow.visible
    property alias shadowOpapcity: shadow.opacity
    property alias shadowImage: shadow.source
    property alias contentClip: visual.clip
    default property alias contents: visual.data

    // On a high-DPI window the masked content renders at twice the physical
    // resolution, capped at 4096 pixels per side.
    function maskTextureSize() {
        var dpi = (typeof launcherWindow !== "undefined" && launcherWindow && launcherWindow.dpi) ? launcherWindow.dpi : 1
        if (dpi > 1)
            return Qt.size(Math.min(4096, 2 * width * dpi), Math.min(4096, 2 * height * dpi))
        return Qt.size(width, height)
    }

    // Its picture is loaded only while it shows: most panels have none.
    RoundDropShadow {
        id: shadow
        objectName: "shadow"
        rounded: root.rounded
        source: visible ? (rounded ? "qrc:/img/shadow.png" : "qrc:/img/shadow_square.png") : ""
    }

    Item {
        id: visual
        objectName: "visual"
        anchors.fill: parent
        antialiasing: true
        clip: true
        opacity: root.isMaskUsed ? 0 : 1
        layer.enabled: root.isMaskUsed
        layer.mipmap: false
        layer.smooth: true
        // Read only while the layer is on.
        layer.textureSize: root.isMaskUsed ? root.maskTextureSize() : Qt.size(0, 0)
    }

    // The mask and its image exist only while corners are rounded: most
    // panels are square, and a page holds many of them.
    Loader {
        objectName: "maskLoader"
        anchors.fill: parent
        active: root.isMaskUsed
        sourceComponent: Item {
            BorderImage {
                id: cornerMask
                objectName: "cornerMask"
                anchors.fill: parent
                visible: false
                source: root.roundedBottom ? "qrc:/img/round_corner_mask_bottom.png"
                                           : (root.rounded ? "qrc:/img/round_corner_mask.png" : "")
                border.left: 10
                border.right: 10
                border.top: 10
                border.bottom: 10
            }

            OpacityMask {
                anchors.fill: parent
                source: visual
                maskSource: cornerMask
                cached: false
            }
        }
    }
}
