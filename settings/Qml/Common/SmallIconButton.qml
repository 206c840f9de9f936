import QtQuick 2.3
import QtGraphicalEffects 1.0

// An icon-only button with a hover background and a glow that turns white on
// hover and focus and fades out while the button is held.
BasicButton {
    id: basicButton

    property string icon: ""
    property string bgColor: "transparent"
    property string bgHoverColor: qkstyle.style.btnBGHoverColor
    property bool colorOverlay: false
    property string overlayColor: ""
    property string glowColor: qkstyle.style.iconGlowColor
    property alias iconWidth: iconImage.width
    property alias iconHeight: iconImage.height
    property alias iconRotation: iconImage.rotation
    property alias tooltip: basicButton.tooltip

    activeFocusOnTab: true
    Accessible.name: tooltip

    QkStyles { id: qkstyle }

    Rectangle {
        id: bgRect
        anchors.fill: parent
        color: basicButton.bgColor
    }

    Rectangle {
        id: bgHoverRect
        anchors.fill: parent
        color: basicButton.isButtonHover ? basicButton.bgHoverColor : "transparent"
    }

    Rectangle {
        id: effectRect
        anchors.fill: parent
        color: "transparent"

        Image {
            id: iconImage
            objectName: "iconImage"
            anchors.centerIn: parent
            width: effectRect.width - glowEffect.radius
            height: effectRect.height - glowEffect.radius
            source: basicButton.icon
            fillMode: Image.PreserveAspectFit
        }

        ColorOverlay {
            anchors.fill: iconImage
            source: iconImage
            color: basicButton.overlayColor
            visible: basicButton.colorOverlay
        }
    }

    Glow {
        id: glowEffect
        objectName: "glowEffect"
        anchors.fill: effectRect
        source: effectRect
        spread: 0
        radius: 8
        samples: 10
        transparentBorder: true
        color: basicButton.glowColor
        visible: basicButton.glowColor !== "transparent"
    }

    states: [
        State {
            name: "mouse-pressed"
            when: basicButton.isButtonPressed
            PropertyChanges { target: glowEffect; color: qkstyle.style.mousePressGlow }
        },
        State {
            name: "mouse-over"
            when: basicButton.isButtonHover
            PropertyChanges { target: glowEffect; color: qkstyle.style.whiteColor }
        },
        State {
            name: "focused"
            when: basicButton.activeFocus
            PropertyChanges { target: glowEffect; color: qkstyle.style.whiteColor }
        }
    ]

    transitions: Transition {
        ColorAnimation {
            target: glowEffect
            property: "color"
            easing.type: Easing.InOutQuad
            duration: qkstyle.style.quickAnimationDuration
        }
    }
}
