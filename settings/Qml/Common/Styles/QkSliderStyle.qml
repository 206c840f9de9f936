import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Controls.Styles 1.2
import QtGraphicalEffects 1.0
import "../"
import "../Animation"

// The slider look of both themes. popupLook picks the in-game variant: a
// full-width track with a gradient fill, a sizeable knob that moves at once
// and centred tick labels. The main variant draws a track between the knob's
// two end positions, a fixed 24-pixel handle that slides, and tick labels
// that widen to the tick spacing for long texts.
//
// Optional members read from the slider: handleColor, handleDisabledColor,
// knobSize, grooveHeight, initialized, valueTextVisible, getText(index) and
// knobLocationChanged (written with the knob centre's pixel position).
SliderStyle {
    id: sliderStyle

    property bool popupLook: false
    property color sliderColor: "white"
    property color sliderKnobColor: "white"
    property color disabledColor: "gray"
    property color dropShadowColor: "black"
    property color grayColor: "gray"
    property color lightColor: "white"
    property var brandingSource: null
    property bool workstation: false
    // A fine step over a wide range would otherwise make thousands of marks.
    readonly property int maxTickCount: 200

    // The skin's colour of that name with the slider's own as its default;
    // without a skin the slider's own colour.
    function skinColor(name, fallback) {
        return brandingSource ? brandingSource.GetColor(name, fallback) : fallback
    }
    function range() { return control.maximumValue - control.minimumValue }
    function isHorizontal() { return control.orientation === Qt.Horizontal }
    // Whole marks only: a range that is no whole multiple of the step ends
    // at the last whole step.
    function tickCount() {
        if (!(control.stepSize > 0) || !(range() >= 0))
            return 0
        return Math.min(maxTickCount, Math.floor(range() / control.stepSize + 1e-9) + 1)
    }
    function knobColor() {
        if (popupLook) {
            if (!control.enabled)
                return control.handleDisabledColor ? skinColor("handleDisabledColor_3", control.handleDisabledColor)
                                                   : disabledColor
            return control.handleColor ? skinColor("handleColor_3", control.handleColor) : lightColor
        }
        if (!control.enabled)
            return disabledColor
        return control.handleColor ? skinColor("handleColor", control.handleColor) : sliderKnobColor
    }
    function writeKnobLocation(handlePosition, grooveWidth) {
        if (!control.knobLocationChanged)
            return
        var p = isHorizontal() ? handlePosition + padding.left : grooveWidth - handlePosition - padding.left
        control.knobLocationChanged = "" + p
    }

    groove: Item {
        id: groove
        objectName: "sliderGroove"
        readonly property bool horizontal: sliderStyle.isHorizontal()
        readonly property int gh: control.grooveHeight ? control.grooveHeight : 4
        readonly property int thickness: sliderStyle.popupLook ? (horizontal ? gh : 2) : (horizontal ? 4 : 2)
        readonly property real barRadius: sliderStyle.popupLook ? gh / 2 : 2
        readonly property bool hasRange: sliderStyle.range() > 0
        // Only the popup look fills with a gradient: the main look's sliders
        // do not make one (a page holds many of them).
        readonly property Gradient gr: sliderStyle.popupLook ? popupGradient.createObject(groove) : null
        Component {
            id: popupGradient
            GradientLoader {
                gradientColor: sliderStyle.workstation ? "blue" : "redFlat"
            }
        }

        function resetKnobLocationData() {
            sliderStyle.writeKnobLocation(styleData.handlePosition, groove.width)
        }
        // Turning the slider changes what the report measures.
        onHorizontalChanged: resetKnobLocationData()

        // The track the filled part lies on: in the popup look the whole
        // groove, in the main look the part after the handle.
        Rectangle {
            objectName: "remainingBar"
            anchors.verticalCenter: parent.verticalCenter
            x: sliderStyle.popupLook ? 0 : styleData.handlePosition
            width: sliderStyle.popupLook ? groove.width : groove.width - styleData.handlePosition - 12
            height: groove.thickness
            radius: groove.barRadius
            visible: groove.hasRange
            color: !control.enabled ? sliderStyle.disabledColor : (sliderStyle.popupLook ? sliderStyle.grayColor : "#808080")
            onXChanged: if (!sliderStyle.popupLook) groove.resetKnobLocationData()
            onWidthChanged: if (!sliderStyle.popupLook) groove.resetKnobLocationData()
        }
        Rectangle {
            objectName: "filledBar"
            anchors.verticalCenter: parent.verticalCenter
            x: sliderStyle.popupLook ? 0 : 12
            width: sliderStyle.popupLook ? styleData.handlePosition : styleData.handlePosition - 12
            height: groove.thickness
            radius: groove.barRadius
            visible: groove.hasRange && (!sliderStyle.popupLook || control.enabled)
            gradient: sliderStyle.popupLook ? groove.gr : null
            color: !control.enabled ? sliderStyle.disabledColor
                                    : (control.handleColor ? sliderStyle.skinColor("handleColor", control.handleColor)
                                                           : sliderStyle.sliderColor)
            onXChanged: if (sliderStyle.popupLook) groove.resetKnobLocationData()
            onWidthChanged: if (sliderStyle.popupLook) groove.resetKnobLocationData()
        }
    }

    handle: Item {
        id: handleItem
        objectName: "sliderHandle"
        readonly property int ks: sliderStyle.popupLook ? (control.knobSize ? control.knobSize : 24) : 24
        implicitWidth: ks
        implicitHeight: ks

        Rectangle {
            id: knobRect
            anchors.fill: parent
            color: "transparent"
            Rectangle {
                objectName: "knob"
                anchors.centerIn: parent
                width: sliderStyle.popupLook ? handleItem.ks : 12
                height: width
                radius: width / 2
                color: sliderStyle.knobColor()
                Behavior on color { QuickColorAnimation {} }
            }
        }
        // The shadow shows only while the slider is hovered, pressed or
        // focused; made only then, a page of many sliders builds fast.
        Loader {
            anchors.fill: parent
            active: !!(control.hovered || control.pressed || control.activeFocus)
            sourceComponent: DropShadow {
                objectName: "knobShadow"
                source: knobRect
                radius: sliderStyle.popupLook ? handleItem.ks / 2 : 6
                samples: 16
                color: sliderStyle.dropShadowColor
                horizontalOffset: 0
                verticalOffset: 0
            }
        }
    }

    tickmarks: Repeater {
        id: repeater
        model: sliderStyle.tickCount()
        Item {
            readonly property bool horizontal: sliderStyle.isHorizontal()
            readonly property real spacing: repeater.count > 1 ? (repeater.width - styleData.handleWidth) / (repeater.count - 1)
                                                               : repeater.width
            readonly property bool first: index === 0
            readonly property bool last: index === repeater.count - 1

            Rectangle {
                id: tickMark
                objectName: "tickMark"
                implicitWidth: 2
                implicitHeight: 10
                width: 2
                height: 10
                // Without the slider's colour a mark keeps a rectangle's own.
                color: control.handleColor ? control.handleColor : "white"
                x: index === 0 ? styleData.handleWidth / 2 + 2 : styleData.handleWidth / 2 + index * parent.spacing
                y: sliderStyle.popupLook && parent.horizontal ? repeater.height / 4 : repeater.height / 2 - 10 / 2 + 1
            }
            QkText {
                id: tickMarkValue
                objectName: "tickMarkValue"
                width: 2
                height: 1
                text: index
                x: tickMark.x - width / 2
                y: repeater.height
                horizontalAlignment: Text.AlignLeft
                rotation: parent.horizontal ? 0 : 90
                color: control.handleColor ? control.handleColor : "black"
                visible: sliderStyle.popupLook ? parent.horizontal
                                               : (typeof control.valueTextVisible === "undefined" || !!control.valueTextVisible)
            }
            QkText {
                id: tickMarkText
                objectName: "tickMarkText"
                readonly property bool horizontal: parent.horizontal
                text: typeof control.getText === "function" ? control.getText(index) : ""
                color: tickMarkValue.color
                rotation: horizontal ? 0 : 90
                wrapMode: horizontal ? Text.Wrap : Text.NoWrap
                width: sliderStyle.popupLook || implicitWidth <= 40 ? 70
                       : (repeater.count === 1 ? repeater.width
                                               : (parent.first || parent.last ? parent.spacing / 2 : parent.spacing))
                height: horizontal ? (sliderStyle.popupLook ? 10 : 20) : 16
                y: !horizontal ? tickMark.y + height + tickMark.height + 14
                               : (sliderStyle.popupLook ? tickMark.y + height + 10 + 4
                                                        : tickMark.y + tickMark.height + 4 + (tickMarkValue.visible ? tickMarkValue.implicitHeight : 0))
                x: !horizontal ? tickMark.x - width / 2
                               : (sliderStyle.popupLook ? tickMark.x - 35
                                                        : (parent.first ? tickMark.x
                                                                        : (parent.last ? tickMark.x - width + 10
                                                                                       : (width > implicitWidth ? tickMark.x - implicitWidth / 2
                                                                                                                : tickMark.x - width / 2))))
                // Whether the text needs a second line is read from its
                // natural width: the line count itself changes with eliding.
                elide: horizontal && (sliderStyle.popupLook || implicitWidth <= width) ? Text.ElideNone : Text.ElideRight
                horizontalAlignment: !horizontal ? Text.AlignLeft : (sliderStyle.popupLook ? Text.AlignHCenter : Text.AlignLeft)
            }
        }
    }

    panel: Item {
        id: root
        objectName: "sliderPanel"
        property int handleWidth: handleLoader.width
        property int handleHeight: handleLoader.height
        property bool horizontal: control.orientation === Qt.Horizontal
        property int horizontalSize: grooveLoader.implicitWidth + padding.left + padding.right
        property int verticalSize: Math.max(handleLoader.implicitHeight, grooveLoader.implicitHeight) + padding.top + padding.bottom

        implicitWidth: horizontal ? horizontalSize : verticalSize
        implicitHeight: horizontal ? verticalSize : horizontalSize

        // A vertical slider is laid out as a horizontal one along its height
        // and turned, so its value grows from bottom to top.
        y: horizontal ? 0 : height
        rotation: horizontal ? 0 : -90
        transformOrigin: Item.TopLeft

        Item {
            id: content
            width: root.horizontal ? root.width : root.height
            height: root.horizontal ? root.height : root.width
            readonly property real length: width

            Loader {
                id: grooveLoader
                objectName: "grooveLoader"
                x: padding.left
                width: content.length - padding.left - padding.right
                sourceComponent: groove
                y: Math.round(padding.top + (Math.round(root.horizontal ? root.height : root.width - padding.top - padding.bottom)
                                             - (item ? item.height : 0)) / 2)
                property QtObject styleData: QtObject {
                    readonly property int handlePosition: handleLoader.x + handleLoader.width / 2
                }
            }
            // The marks' loader and the positions it hands them exist only
            // while marks are shown: most sliders have none.
            Loader {
                active: control.tickmarksEnabled
                sourceComponent: Loader {
                    id: tickMarkLoader
                    objectName: "tickMarkLoader"
                    x: 0
                    y: 0
                    width: content.length - padding.left - padding.right
                    height: content.height
                    sourceComponent: tickmarks
                    property QtObject styleData: QtObject {
                        readonly property int handlePosition: handleLoader.x + handleLoader.width / 2
                        readonly property int handleWidth: root.horizontal ? control.__panel.handleWidth : handleLoader.width
                        readonly property int handleHeight: handleLoader.height
                        readonly property int grooveHeight: grooveLoader.height
                    }
                }
            }
            Loader {
                id: handleLoader
                objectName: "handleLoader"
                sourceComponent: handle
                anchors.verticalCenter: grooveLoader.verticalCenter
                // With no range the handle rests at the start of the groove.
                x: {
                    var span = control.maximumValue - control.minimumValue
                    if (!(span > 0))
                        return 0
                    return Math.round((control.__handlePos - control.minimumValue) / span
                                      * (content.length - (item ? item.width : 0)))
                }
                Behavior on x {
                    enabled: !sliderStyle.popupLook
                    QuickNumberAnimation {
                        easing.type: Easing.OutCubic
                        defaultDuration: (typeof control.initialized === "undefined" || control.initialized) ? 200 : 0
                    }
                }
            }
        }
    }
}
