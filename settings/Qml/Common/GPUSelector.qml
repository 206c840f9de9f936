import QtQuick 2.7
import QtQuick.Controls 1.3
import QkQml 1.0
import "../Common"

// One toggle button per GPU ("GPU" and its number), one of them on. The
// selector reads only the length of the list it is given; arrows at both
// ends scroll the row when it does not fit, and holding one keeps it going.
Item {
    id: gpusSelector

    property var selectedGPUIndex: 0
    property var pickerColors: qkstyle.style.gpuPickerColors
    property variant gpus
    property var gpusSpacing: 8
    property var flickSpeed: 300

    signal gpuSelected(var gpuIndex)

    QkStyles { id: qkstyle }

    Row {
        id: selector
        objectName: "selector"
        anchors.fill: parent

        Item {
            id: leftScroll
            objectName: "leftScroll"
            height: parent.height
            width: 24
            visible: selector.width < gpusFlickable.contentWidth

            Image {
                id: leftArrowIcon
                objectName: "leftArrowIcon"
                source: "qrc:/img/small-left-arrow-icon.png"
                width: parent.width
                height: parent.width
                anchors.centerIn: parent
            }
            MouseArea {
                id: leftScrollButton
                objectName: "leftScrollButton"
                anchors.fill: parent
                hoverEnabled: true
                onPressed: gpusFlickable.flick(gpusSelector.flickSpeed, 0)
                onClicked: gpusFlickable.flick(gpusSelector.flickSpeed, 0)
                onEntered: leftArrowIcon.opacity = 1
                onExited: leftArrowIcon.opacity = 0.5
            }
        }

        Flickable {
            id: gpusFlickable
            objectName: "gpusFlickable"
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            interactive: false
            height: parent.height
            contentHeight: height
            width: parent.width - (leftScroll.visible ? leftScroll.width : 0) - (rightScroll.visible ? rightScroll.width : 0)
            contentWidth: (gpusSelector.gpus ? gpusSelector.gpus.length : 0) * (height + gpusSelector.gpusSpacing)
                          - gpusSelector.gpusSpacing

            // Holding an arrow scrolls on until the row's end.
            onFlickEnded: {
                if (leftScrollButton.containsPress)
                    flick(gpusSelector.flickSpeed, 0)
                else if (rightScrollButton.containsPress)
                    flick(-gpusSelector.flickSpeed, 0)
            }

            Row {
                height: parent.height
                spacing: gpusSelector.gpusSpacing

                Repeater {
                    objectName: "gpuButtons"
                    model: gpusSelector.gpus
                    delegate: oneGPU
                }
            }

            ExclusiveGroup { id: selectorGroup }
        }

        Item {
            id: rightScroll
            objectName: "rightScroll"
            height: parent.height
            width: 24
            visible: selector.width < gpusFlickable.contentWidth

            Image {
                id: rightArrowIcon
                objectName: "rightArrowIcon"
                source: "qrc:/img/small-right-arrow-icon.png"
                width: parent.width
                height: parent.width
                anchors.centerIn: parent
            }
            MouseArea {
                id: rightScrollButton
                objectName: "rightScrollButton"
                anchors.fill: parent
                hoverEnabled: true
                onPressed: gpusFlickable.flick(-gpusSelector.flickSpeed, 0)
                onClicked: gpusFlickable.flick(-gpusSelector.flickSpeed, 0)
                onEntered: rightArrowIcon.opacity = 1
                onExited: rightArrowIcon.opacity = 0.5
            }
        }
    }

    Component {
        id: oneGPU
        SquareButtonToggle {
            objectName: "gpuButton" + index
            height: gpusSelector.height
            width: desiredWidth
            toggleStyle: "bar"
            exclusiveGroup: selectorGroup
            // Loose on purpose: pages may hand the index over as a string.
            checked: gpusSelector.selectedGPUIndex == index
            caption: qsTr("GPU") + "<br>" + (index + 1)
            captionFont.pixelSize: qkstyle.style.smallFontSize
            captionHAlign: Text.AlignHCenter
            showGradientBar: true
            showGradientBarAtBottom: true
            onButtonClicked: {
                // The same button again is no change of the index.
                if (gpusSelector.selectedGPUIndex != index)
                    gpusSelector.selectedGPUIndex = index
                gpusSelector.gpuSelected(index)
            }
        }
    }
}
