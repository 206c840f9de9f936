import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Controls.Styles 1.2

// A plain slider look in the theme's colours: a thin groove and a round knob.
SliderStyle {
    property string grooveColor: "white"
    property string knobColor: "white"

    groove: Rectangle {
        implicitWidth: 200
        implicitHeight: 4
        radius: 2
        color: grooveColor
        opacity: 0.4
    }
    handle: Rectangle {
        implicitWidth: 16
        implicitHeight: 16
        radius: 8
        color: knobColor
    }
}
