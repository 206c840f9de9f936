import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Controls.Styles 1.2

// Scroll bars that stay visible: a thin rounded handle on a transparent
// groove, no step buttons. A scroll view may set `handleColor` and
// `knobOpacity` of its own.
ScrollViewStyle {
    property string defaultHandleColor: "white"

    transientScrollBars: false
    incrementControl: null
    decrementControl: null
    frame: Item {}
    scrollBarBackground: Item {
        implicitWidth: 8
        implicitHeight: 8
    }
    handle: Item {
        implicitWidth: 8
        implicitHeight: 8
        Rectangle {
            anchors.fill: parent
            radius: 4
            color: (control.handleColor !== undefined && control.handleColor !== "") ? control.handleColor
                                                                                    : defaultHandleColor
            opacity: control.knobOpacity !== undefined ? control.knobOpacity : 1
        }
    }
}
