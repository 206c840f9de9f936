import QtQuick 2.3
import QtGraphicalEffects 1.0
import QkQml 1.0
import "Animation"
import "Styles"

// The horizontal slider of the setting rows and the square slider: the look
// the theme's sliderstlye gives the toolkit's slider (groove, filled part,
// knob, the knob's shadow while hovered, pressed or focused), drawn over the
// light value-and-input item. Tick marks and vertical sliders are left to
// the toolkit's slider with that style.
//
// `theme` is the hosting document's qkstyle.style. The optional members the
// style reads on a slider are properties here: handleColor and
// handleDisabledColor (empty: the theme's colours), knobSize and
// grooveHeight (0: the look's own sizes) and initialized (the main look's
// knob glides only once it is true).
QkSliderControl {
    id: control

    property var theme: null
    property bool initialized: true
    property string handleColor: ""
    property string handleDisabledColor: ""
    property int knobSize: 0
    property int grooveHeight: 0
    property string barColor: ""

    readonly property bool popupLook: !!(theme && theme.sliderPopupLook)
    readonly property int knobBoxSize: popupLook && knobSize ? knobSize : 24
    // The knob's centre, where the filled part ends.
    readonly property int knobCentre: knob.x + knobBoxSize / 2

    function skinColor(name, fallback) {
        return theme && theme.brandingSource ? theme.brandingSource.GetColor(name, fallback) : fallback
    }
    function knobColor() {
        if (!theme)
            return "white"
        if (popupLook) {
            if (!enabled)
                return handleDisabledColor ? skinColor("handleDisabledColor_3", handleDisabledColor) : theme.disabledColor
            return handleColor ? skinColor("handleColor_3", handleColor) : theme.lightColor
        }
        if (!enabled)
            return theme.disabledColor
        return handleColor ? skinColor("handleColor", handleColor) : theme.sliderKnobColor
    }

    handleWidth: knobBoxSize
    implicitHeight: knobBoxSize

    Item {
        id: groove
        objectName: "sliderGroove"
        y: Math.round(control.height / 2)
        width: control.width
        readonly property int thickness: control.popupLook ? (control.grooveHeight ? control.grooveHeight : 4) : 4
        readonly property real barRadius: control.popupLook ? thickness / 2 : 2
        readonly property bool hasRange: control.maximumValue > control.minimumValue
        // Only the popup look fills with a gradient.
        readonly property Gradient gr: control.popupLook ? popupGradient.createObject(groove) : null
        Component {
            id: popupGradient
            GradientLoader {
                gradientColor: control.theme && control.theme.shellSource && control.theme.shellSource.isWorkstation
                               ? "blue" : "redFlat"
            }
        }

        Rectangle {
            objectName: "remainingBar"
            anchors.verticalCenter: parent.verticalCenter
            x: control.popupLook ? 0 : control.knobCentre
            width: control.popupLook ? groove.width : groove.width - control.knobCentre - 12
            height: groove.thickness
            radius: groove.barRadius
            visible: groove.hasRange
            color: !control.enabled ? control.theme.disabledColor
                                    : (control.popupLook ? control.theme.grayColor : "#808080")
        }
        Rectangle {
            objectName: "filledBar"
            anchors.verticalCenter: parent.verticalCenter
            x: control.popupLook ? 0 : 12
            width: control.popupLook ? control.knobCentre : control.knobCentre - 12
            height: groove.thickness
            radius: groove.barRadius
            visible: groove.hasRange && (!control.popupLook || control.enabled)
            gradient: groove.gr
            color: !control.enabled ? control.theme.disabledColor
                                    : (control.handleColor ? control.skinColor("handleColor", control.handleColor)
                                                           : control.theme.sliderColor)
        }
    }

    Item {
        id: knob
        objectName: "sliderHandle"
        width: control.knobBoxSize
        height: control.knobBoxSize
        y: groove.y - height / 2
        x: control.handlePosition
        Behavior on x {
            enabled: !control.popupLook && control.valueMoved
            QuickNumberAnimation {
                easing.type: Easing.OutCubic
                defaultDuration: control.initialized ? 200 : 0
            }
        }

        Item {
            id: knobRect
            anchors.fill: parent
            Rectangle {
                objectName: "knob"
                anchors.centerIn: parent
                width: control.popupLook ? control.knobBoxSize : 12
                height: width
                radius: width / 2
                color: control.knobColor()
                Behavior on color { QuickColorAnimation {} }
            }
        }
        // Made only while the slider is hovered, pressed or focused.
        Loader {
            anchors.fill: parent
            active: control.hovered || control.pressed || control.activeFocus
            sourceComponent: DropShadow {
                objectName: "knobShadow"
                source: knobRect
                radius: control.popupLook ? control.knobBoxSize / 2 : 6
                samples: 16
                color: control.theme ? control.theme.dropShadowColor : "black"
                horizontalOffset: 0
                verticalOffset: 0
            }
        }
    }
}
