import QtQuick 2.3
import "Animation"

// A clipped strip that scrolls one content item sideways with two arrow
// buttons; holding an arrow repeats the step every 150 ms until that end.
// The user sets contentWidth and contentHeight: the panel does not measure.
Item {
    id: rootItem

    property int step: 40
    property string bgColor: "transparent"
    property string arrowBgColor: qkstyle.style.hoverColorAlt
    property string arrowBgHoverColor: qkstyle.style.popupGradient0
    property string arrowFgColor: qkstyle.style.whiteColor
    property string arrowFgHoverColor: qkstyle.style.whiteColor
    property string arrowBgImage: ""
    property bool leftPressed: false
    property bool rightPressed: false

    default property alias contents: inner_flickable.children
    property alias contentWidth: inner_flickable.contentWidth
    property alias contentHeight: inner_flickable.contentHeight

    // What a user declares lands beside the Flickable's content item and
    // would stay put; moving it into the content item makes it scroll.
    onContentsChanged: {
        if (inner_flickable.children[1] !== undefined)
            inner_flickable.children[1].parent = inner_flickable.contentItem
    }

    Rectangle {
        id: bgRect
        anchors.fill: parent
        color: rootItem.bgColor
    }

    MouseArea {
        id: mouseArea
        anchors.fill: bgRect
        hoverEnabled: true

        Timer {
            id: scrollTimer
            objectName: "scrollTimer"
            running: rootItem.rightPressed || rootItem.leftPressed
            repeat: true
            interval: 150
            onTriggered: {
                if (rootItem.leftPressed) {
                    if (inner_flickable.atXBeginning)
                        rootItem.leftPressed = false
                    else
                        inner_flickable.scrollLeft()
                }
                if (rootItem.rightPressed) {
                    if (inner_flickable.atXEnd)
                        rootItem.rightPressed = false
                    else
                        inner_flickable.scrollRight()
                }
            }
        }

        Flickable {
            id: inner_flickable
            objectName: "inner_flickable"
            anchors.fill: parent
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            function scrollLeft() {
                contentX = Math.max(0, contentX - rootItem.step)
            }
            function scrollRight() {
                contentX = Math.min(contentWidth - width, contentX + rootItem.step)
            }

            Behavior on contentX {
                QuickNumberAnimation {}
            }

            Accessible.name: rootItem.Accessible.name + " scrollbar"
            Accessible.role: Accessible.ScrollBar
            Accessible.ignored: !visible || opacity === 0
            Accessible.onIncreaseAction: scrollRight()
            Accessible.onDecreaseAction: scrollLeft()
        }

        SquareButton {
            id: leftButton
            objectName: "leftButton"
            anchors.left: parent.left
            height: parent.height
            width: 24
            opacity: inner_flickable.atXBeginning ? 0 : 1
            enabled: !inner_flickable.atXBeginning
            rounded: false
            hasShadow: false
            bgColor: rootItem.arrowBgColor
            bgHoverColor: rootItem.arrowBgHoverColor
            fgColor: rootItem.arrowFgColor
            fgHoverColor: rootItem.arrowFgHoverColor
            bgImage: rootItem.arrowBgImage
            icon: "qrc:/img/chevronleft-icon.png"
            iconSize: 16
            showCaption: false
            onButtonClicked: inner_flickable.scrollLeft()
            onButtonPressed: rootItem.leftPressed = true
            onButtonReleased: rootItem.leftPressed = false

            Accessible.name: rootItem.Accessible.name + " left button"
            Accessible.role: Accessible.Button
            Accessible.ignored: !visible || opacity === 0
            Accessible.onPressAction: leftButton.buttonClicked()
        }

        Image {
            objectName: "leftShadow"
            visible: leftButton.enabled
            source: "qrc:/img/shadow_right.png"
            fillMode: Image.Stretch
            anchors.left: leftButton.right
            anchors.top: leftButton.top
            anchors.bottom: leftButton.bottom
            width: 6
        }

        SquareButton {
            id: rightButton
            objectName: "rightButton"
            anchors.right: parent.right
            height: parent.height
            width: 24
            opacity: inner_flickable.atXEnd ? 0 : 1
            enabled: !inner_flickable.atXEnd
            rounded: false
            hasShadow: false
            bgColor: rootItem.arrowBgColor
            bgHoverColor: rootItem.arrowBgHoverColor
            fgColor: rootItem.arrowFgColor
            fgHoverColor: rootItem.arrowFgHoverColor
            bgImage: rootItem.arrowBgImage
            icon: "qrc:/img/chevronright-icon.png"
            iconSize: 16
            showCaption: false
            onButtonClicked: inner_flickable.scrollRight()
            onButtonPressed: rootItem.rightPressed = true
            onButtonReleased: rootItem.rightPressed = false

            Accessible.name: rootItem.Accessible.name + " right button"
            Accessible.role: Accessible.Button
            Accessible.ignored: !visible || opacity === 0
            Accessible.onPressAction: rightButton.buttonClicked()
        }

        Image {
            objectName: "rightShadow"
            visible: rightButton.enabled
            source: "qrc:/img/shadow_right.png"
            fillMode: Image.Stretch
            rotation: 180
            anchors.right: rightButton.left
            anchors.top: rightButton.top
            anchors.bottom: rightButton.bottom
            width: 6
        }
    }
}
