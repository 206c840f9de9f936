import QtQuick 2.3
import QtQuick.Controls 1.2
import QtGraphicalEffects 1.0
import QtQuick.Window 2.0
import QkQml 1.0
import "../Common"
import "../Common/Animation"

// The in-game overlay's frame: header with caption and close, the app bar
// (a tall described list at home, one scrollable row of short titles once an
// application is open), the open application's title bar and the area the
// lifecycle places application pages into ("qkAppArea"). Everything below is
// laid out in logical pixels; the window's dpi follows the game's desktop.
QkInGameWindow {
    id: popupWindow

    property bool showAppPage: false
    property int showAppId: -1
    property string showAppTitle: ""
    property string showAppDescription: ""
    property int sideMargin: 16
    property int titleOverhang: 8

    width: shell.width
    height: shell.height
    initialPosition: QkApplicationWindow.TopLeft
    flags: Qt.FramelessWindowHint
    visible: shell.visible
    uiId: QkApplicationWindow.Popup
    color: "transparent"

    Component.onCompleted: NotifyLifecyclePreloadComplete()
    onHeightChanged: refreshDpi()

    QkStyles { id: qkstyle }

    Connections {
        target: shell
        function onDoClose() { popupWindow.close() }
        function onNavigateToDefault() {
            showAppPage = false
            showAppId = -1
        }
        function onNavigateToApp(appId) {
            showAppPage = true
            showAppId = appId
            showAppTitle = ""
            showAppDescription = ""
            // No early stop: with duplicate ids the last entry names the page.
            var list = apps.appList
            for (var i = 0; i < list.length; ++i) {
                if (list[i].id === showAppId) {
                    showAppTitle = qsTranslate("AppView", list[i].titlePopup)
                    showAppDescription = qsTranslate("AppView", list[i].description)
                }
            }
        }
        function onHide() {
            if (shell.uiMode !== UIModes.UIMode_Window)
                StopInContentRendering()
            showAppPage = false
        }
        function onShow() {
            if (shell.uiMode !== UIModes.UIMode_Window)
                StartInContentRendering()
        }
    }

    DPIScale {
        id: uiRoot
        objectName: "uiRoot"
        window: popupWindow
        dpi: popupWindow.dpi
        windowMargin: 0

        Rectangle {
            id: bg
            objectName: "popupBackground"
            x: titleOverhang
            y: 0
            width: parent.width - titleOverhang
            height: parent.height
            color: "transparent"

            Image {
                id: iconImage
                anchors.fill: parent
                source: "qrc:/img/valtor-overlay-panel-bg.png"
                fillMode: Image.Stretch
            }
        }

        Item {
            id: headerItem
            objectName: "headerItem"
            x: 0
            y: 0
            width: parent.width
            height: 80

            FontLoader {
                id: qvxttf
                source: "qrc:/font/QVXJLQ.ttf"
            }

            Image {
                objectName: "titleImage"
                x: 0
                y: 0
                width: parent.width
                height: 80
                source: shell.isWorkstation ? "qrc:/img/valtor-overlay-main-title-bar-pro.png"
                                            : "qrc:/img/valtor-overlay-main-title-bar-red.png"
                fillMode: Image.Pad
                horizontalAlignment: Image.AlignLeft
                verticalAlignment: Image.AlignTop
            }

            IconLabel {
                objectName: "headerCaption"
                x: 0
                y: 0
                width: parent.width - 64
                height: 64
                icon: "qrc:/img/qvx-icon.png"
                iconSize: 32
                captionMargin: 16
                captionFormat: Text.RichText
                // The product words are marked for translation but shown as they are.
                caption: shell.isWorkstation
                         ? "<b><font face=" + qvxttf.name + ">" + QT_TR_NOOP("valtor pro") + " \u00b7 </b></font>"
                           + qkstyle.style.dvrProductName
                         : "<b><font face=" + qvxttf.name + ">" + QT_TR_NOOP("valtor overlay") + "</b></font>"
            }

            SmallIconButton {
                id: closeButton
                objectName: "closeButton"
                x: parent.width - 64
                y: 0
                width: 64
                height: 64
                icon: "qrc:/img/exit-icon.png"
                iconWidth: 24
                bgColor: "transparent"
                bgHoverColor: "transparent"
                colorOverlay: true
                overlayColor: qkstyle.style.darkColor
                activeFocusOnTab: false
                onButtonClicked: popupWindow.NotifyLifecycleClose()
            }
        }

        Rectangle {
            id: appListBox
            objectName: "appListBox"
            x: sideMargin + titleOverhang
            y: showAppPage ? headerItem.height : 32 + headerItem.height
            width: parent.width - 2 * sideMargin - titleOverhang
            height: shell.isWorkstation ? 0 : (showAppPage ? 96 : parent.height - headerItem.height)
            color: "transparent"
            visible: !shell.isWorkstation

            Flickable {
                id: appBarScroll
                objectName: "appBarScroll"
                x: 0
                y: 0
                width: parent.width
                height: parent.height
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                contentWidth: appFlow.width

                Behavior on contentX { QuickNumberAnimation {} }

                Flow {
                    id: appFlow
                    objectName: "appFlow"
                    width: showAppPage ? undefined : parent.width
                    spacing: 8

                    Repeater {
                        model: apps.appList

                        SquareButton2 {
                            objectName: "appButton" + modelData.id
                            width: showAppPage ? desiredWidth : appListBox.width
                            height: 64
                            caption: showAppPage ? qsTranslate("AppView", modelData.titleShort)
                                                 : qsTranslate("AppView", modelData.titlePopup)
                            caption2: showAppPage ? "" : qsTranslate("AppView", modelData.description)
                            captionFont.bold: false
                            captionFontSize: showAppPage ? qkstyle.style.smallFontSize : qkstyle.style.defaultFontSize
                            showGradientBarAtBottom: showAppPage
                            bgGradient: showAppId === modelData.id ? "light" : (showAppPage ? "none" : "dark")
                            onButtonClicked: {
                                shell.goHome()
                                modelData.ShowApplication()
                            }
                        }
                    }
                }
            }

            SquareButton2 {
                id: scrollRightButton
                objectName: "scrollRightButton"
                x: parent.width - width
                y: 64
                width: desiredWidth
                height: 32
                caption: "&gt;&gt;"
                captionFontSize: qkstyle.style.smallFontSize
                showGradientBarAtBottom: true
                showGradientBar: false
                bgGradient: "none"
                bgGradientHover: "none"
                fgColor: qkstyle.style.textLightGrayColor
                fgHoverColor: qkstyle.style.textLightColor
                visible: showAppPage && appFlow.width > appBarScroll.width && !appBarScroll.atXEnd
                onButtonClicked: appBarScroll.contentX = appFlow.width - appBarScroll.width
            }

            SquareButton2 {
                id: scrollLeftButton
                objectName: "scrollLeftButton"
                x: 0
                y: 64
                width: desiredWidth
                height: 32
                caption: "&lt;&lt;"
                captionFontSize: qkstyle.style.smallFontSize
                showGradientBarAtBottom: true
                showGradientBar: false
                bgGradient: "none"
                bgGradientHover: "none"
                fgColor: qkstyle.style.textLightGrayColor
                fgHoverColor: qkstyle.style.textLightColor
                visible: showAppPage && !appBarScroll.atXBeginning
                onButtonClicked: appBarScroll.contentX = 0
            }
        }

        Item {
            id: appPanel
            objectName: "appPanel"
            x: sideMargin + titleOverhang
            y: headerItem.height + appListBox.height + 16
            width: parent.width - 2 * sideMargin - titleOverhang
            height: parent.height - y

            SquareButton2 {
                id: appTitleBar
                objectName: "appTitleBar"
                x: 0
                y: 0
                width: parent.width
                height: showAppId !== -1 ? 64 : 0
                caption: showAppTitle
                caption2: showAppDescription
                bgGradient: "none"
                bgGradientHover: "none"
                showGradientBar: false
            }

            Rectangle {
                objectName: "qkAppArea"
                x: 0
                y: appTitleBar.height + 16
                width: parent.width
                height: parent.height - y
                color: "transparent"
            }
        }
    }
}
