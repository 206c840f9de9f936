import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Window 2.2
import QtGraphicalEffects 1.0
import QkQml 1.0

// Loaded first by the UI thread and never seen: it holds one of each control
// and style the pages use most, so their components are compiled and cached
// before the first real window opens. Its first paint reports the hidden
// preload as finished; it hides itself after 3 s and stays alive, hidden,
// until the user interfaces are unloaded.
//
// The root's id is `launcherWindow` and it declares its own null `shell`, so
// every control inside sees this window as its launcher window (style 1,
// DPI 1) and no shell.
HiddenPreloadWindow {
    id: launcherWindow
    objectName: "preloadWindowObjectName"

    property variant preloadMenu: ["1", "2", "3"]
    property variant shell: null

    flags: Qt.FramelessWindowHint | Qt.WindowStaysOnBottomHint
    width: 600
    height: 600
    visible: true
    opacity: 0.0
    color: "transparent"

    QkStyles { id: qkstyle }

    RoundedPanel {
        anchors.fill: parent
        anchors.margins: 20

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: qkstyle.style.preloadGradient }
                GradientStop { position: 1; color: qkstyle.style.whiteColor }
            }
        }
    }

    ScrollView {
        anchors.fill: parent
        style: qkstyle.style.scrollviewstyle
        activeFocusOnTab: false

        Column {
            x: 40
            y: 40
            spacing: 20

            TextButton {
                width: 200
                height: 35
                isCheckButton: true
                fgColor: qkstyle.style.darkColor
                fgHoverColor: qkstyle.style.darkColorHover
                bgColor: qkstyle.style.preloadBGColor
                bgHoverColor: qkstyle.style.preloadBGHoverColor
                caption: qsTr("preload")
            }

            DropDown {
                width: 200
                height: 35
                menuFont.pixelSize: qkstyle.style.defaultFontSize
                menuFont.bold: true
                captionFont.pixelSize: qkstyle.style.defaultFontSize
                captionFont.bold: true
                menuItemHeight: 32
                model: preloadMenu
                currentIndex: 0
                buttonFgColor: qkstyle.style.blackColor
                buttonFgHoverColor: qkstyle.style.qkThemeColor
                buttonBgColor: qkstyle.style.preloadBGColor
                buttonBgHoverColor: qkstyle.style.preloadBGHoverColor
            }

            Rectangle {
                width: 120
                height: 40
                color: "transparent"

                QkText {
                    id: text1
                    text: "Preload"
                    color: qkstyle.style.whiteColor
                    font.pixelSize: qkstyle.style.bigerFontSize
                }
                Glow {
                    anchors.fill: text1
                    source: text1
                    radius: 10
                    samples: 16
                    color: qkstyle.style.blackColor
                }
            }

            RadioButton {
                width: 100
                height: 20
                text: "radio"
                style: qkstyle.style.radiobuttonstyle
            }

            TextField {
                width: 100
                height: 32
                style: qkstyle.style.textfieldstyle
            }

            SmallIconButton {
                width: 32
                height: 32
                activeFocusOnTab: false
                icon: "qrc:/img/exit-icon.png"
                bgColor: qkstyle.style.themeColors[0]
                Accessible.role: Accessible.Button
                Accessible.name: "close button"
                Accessible.description: "Closes the application"
                Accessible.ignored: !visible || opacity == 0
            }

            HorizontalScrollPanel {
                id: panel
                width: 200
                height: 100
                bgColor: "transparent"
                contentWidth: 1200
                contentHeight: 100
                step: 100

                Flow {
                    height: 100
                    flow: Flow.LeftToRight
                    layoutDirection: Qt.LeftToRight

                    Repeater {
                        id: appGridView
                        model: 3

                        Item {
                            width: 100
                            height: 100

                            ExclusiveGroup { id: eg }

                            HoverListMenu {
                                width: 100
                                height: 100
                                focus: true
                                model: preloadMenu
                                exclusiveGroup: eg
                                menuCheckable: true
                                bgColor: qkstyle.style.darkColor
                                bgHoverColor: qkstyle.style.themeColors[index % qkstyle.style.themeColors.length]
                                fgColor: qkstyle.style.themeColors[index % qkstyle.style.themeColors.length]
                                fgHoverColor: qkstyle.style.whiteColor
                                caption: "preload"
                                icon: "qrc:/img/gaming-icon.png"
                                showCaption: true
                            }
                        }
                    }
                }
            }

            Slider {
                style: qkstyle.style.sliderstlye
                width: 500
                minimumValue: 1
                maximumValue: 200
                stepSize: 5
            }

            CheckBox {
                style: qkstyle.style.checkboxstyle
                height: 32
                text: "Qvx " + qkstyle.style.qkProductName
            }

            CheckBox {
                style: qkstyle.style.togglestyle
                height: 32
                text: "Qvx " + qkstyle.style.qkProductName
            }

            // The setting rows' own slider and state pictures.
            QkSlider {
                theme: qkstyle.style
                width: 500
                minimumValue: 1
                maximumValue: 200
                stepSize: 5
            }

            QkCheckIndicator {
                theme: qkstyle.style
            }

            QkRadioIndicator {}

            Menu {
                style: qkstyle.style.menuStyle
                MenuItem { text: "test menu 1" }
                MenuItem { text: "test menu 2" }
            }

            TextBox {
                id: searchTextBox
                width: 100
                height: 30
                hint: qsTr("Search")
            }
        }
    }

    Timer {
        objectName: "preloadHideTimer"
        interval: 3000
        running: true
        repeat: false
        onTriggered: launcherWindow.visible = false
    }
}
