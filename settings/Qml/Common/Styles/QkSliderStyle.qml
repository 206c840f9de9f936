import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Controls.Styles 1.2
import QtGraphicalEffects 1.0
import QkQml 1.0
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

    // What every mark shares is worked out once per slider here, not by each
    // of them: a slider of 200 marks made thousands of look-ups of the slider
    // and its style otherwise.
    tickmarks: Item {
        id: ticks
        readonly property int count: sliderStyle.tickCount()
        readonly property bool horizontal: sliderStyle.isHorizontal()
        readonly property bool popupLook: sliderStyle.popupLook
        readonly property real spacing: count > 1 ? (width - styleData.handleWidth) / (count - 1) : width
        readonly property real firstX: styleData.handleWidth / 2
        readonly property real markY: popupLook && horizontal ? height / 4 : height / 2 - 10 / 2 + 1
        // Without the slider's colour a mark keeps a rectangle's own.
        readonly property var markColor: control.handleColor ? control.handleColor : "white"
        readonly property var labelColor: control.handleColor ? control.handleColor : "black"
        readonly property bool numbersVisible: popupLook ? horizontal
                                                         : (typeof control.valueTextVisible === "undefined" || !!control.valueTextVisible)
        readonly property real textHeight: horizontal ? (popupLook ? 10 : 20) : 16
        // The labels' font, format and rendering are those of this one
        // QkText, made where a label's own would be: the labels stay like
        // every other text of the theme and follow its changes, while a
        // QkText per label made 400 documents for a slider of 200 marks.
        QkText {
            id: labelLook
            visible: false
        }

        // All marks are one item: a rectangle per mark made the software
        // renderer track 200 more pieces of the picture.
        QkTickMarks {
            id: marks
            objectName: "tickMarks"
            anchors.fill: parent
            count: ticks.count
            firstX: ticks.firstX
            spacing: ticks.spacing
            markY: ticks.markY
            color: ticks.markColor
            // A turned slider's marks had blended edges as rectangles.
            antialiasing: !ticks.horizontal
            // Drawn at the window's resolution and shown pixel for pixel:
            // OpenGL stretched a picture of the item's own size to the
            // window's DPI scale and blurred every mark's edges.
            textureSize: Qt.size(Math.ceil(width * labelLook.windowDPI), Math.ceil(height * labelLook.windowDPI))
            smooth: false
        }

        Repeater {
            model: ticks.count
            Item {
                // Read again when the marks move: markX() alone is no binding.
                readonly property real markX: marks.spacing, marks.firstX, marks.markX(index)
                readonly property bool first: index === 0
                readonly property bool last: index === ticks.count - 1

                Text {
                    id: tickMarkValue
                    objectName: "tickMarkValue"
                    font: labelLook.font
                    textFormat: labelLook.textFormat
                    renderType: labelLook.renderType
                    width: 2
                    height: 1
                    text: index
                    x: parent.markX - width / 2
                    y: ticks.height
                    horizontalAlignment: Text.AlignLeft
                    rotation: ticks.horizontal ? 0 : 90
                    color: ticks.labelColor
                    visible: ticks.numbersVisible
                }
                Text {
                    objectName: "tickMarkText"
                    font: labelLook.font
                    textFormat: labelLook.textFormat
                    renderType: labelLook.renderType
                    readonly property bool horizontal: ticks.horizontal
                    readonly property real markX: parent.markX
                    text: typeof control.getText === "function" ? control.getText(index) : ""
                    color: ticks.labelColor
                    rotation: horizontal ? 0 : 90
                    wrapMode: horizontal ? Text.Wrap : Text.NoWrap
                    // Whether the text needs a second line is read from its
                    // natural width: the line count itself changes with
                    // eliding. Bound before the width: in the other order a
                    // long text that the width narrows was drawn blank once
                    // its marks' spacing was known from the start.
                    elide: horizontal && (ticks.popupLook || implicitWidth <= width) ? Text.ElideNone : Text.ElideRight
                    width: ticks.popupLook || implicitWidth <= 40 ? 70
                           : (ticks.count === 1 ? ticks.width
                                                : (parent.first || parent.last ? ticks.spacing / 2 : ticks.spacing))
                    height: ticks.textHeight
                    y: !horizontal ? ticks.markY + height + 10 + 14
                                   : (ticks.popupLook ? ticks.markY + height + 10 + 4
                                                      : ticks.markY + 10 + 4 + (tickMarkValue.visible ? tickMarkValue.implicitHeight : 0))
                    x: !horizontal ? markX - width / 2
                                   : (ticks.popupLook ? markX - 35
                                                      : (parent.first ? markX
                                                                      : (parent.last ? markX - width + 10
                                                                                     : (width > implicitWidth ? markX - implicitWidth / 2
                                                                                                              : markX - width / 2))))
                    horizontalAlignment: !horizontal ? Text.AlignLeft : (ticks.popupLook ? Text.AlignHCenter : Text.AlignLeft)
                }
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
                        readonly property int handleWidth: root.handleWidth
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
