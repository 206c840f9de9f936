import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Controls.Styles 1.2

// Scroll bars that stay visible: a rounded handle 8 thick on an invisible
// groove, no step buttons, no frame. A scroll view may declare `handleColor`
// and `knobOpacity` of its own; empty or zero ones count as unset.
ScrollViewStyle {
    property string defaultHandleColor: "white"

    transientScrollBars: false
    incrementControl: Rectangle { visible: false }
    decrementControl: Rectangle { visible: false }
    frame: Rectangle { color: "transparent" }
    scrollBarBackground: Item {
        implicitWidth: 8
        implicitHeight: 8
        Rectangle {
            anchors.fill: parent
            color: "transparent"
        }
    }
    handle: Item {
        implicitWidth: 8
        implicitHeight: 8
        Rectangle {
            objectName: "scrollHandle"
            radius: 4
            anchors.margins: 0
            anchors.top: styleData.horizontal ? undefined : parent.top
            anchors.left: styleData.horizontal ? parent.left : undefined
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            width: styleData.horizontal ? parent.width : 8
            height: styleData.horizontal ? 8 : parent.height
            color: control.handleColor ? control.handleColor : defaultHandleColor
            opacity: control.knobOpacity ? control.knobOpacity : 1
        }
    }
}
