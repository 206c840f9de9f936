import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Controls.Styles 1.2
import QtGraphicalEffects 1.0
import QtQuick.Window 2.0
import QkQml 1.0
import "Animation"
import "WebLink.js" as WebLink

// The drawn frame of the frameless main window: skin background, title bar
// with logo, title, links and caption buttons. It moves nothing itself: it
// keeps the window's three caption rectangles bound, from which the native
// window answers the system's hit tests, and its buttons only emit signals.
DPIScale {
    id: dpiRoot

    property string title: ""
    property string oemIcon: ""
    property int bgImageStatus: 0
    property bool showTopShadow: false
    property bool iconCenter: (typeof branding !== "undefined" && branding) ? branding.GetCenterIconSupport() : false
    default property alias contents: contentArea.data
    property alias clientContents: clientArea.data

    signal closeButtonClicked()
    signal minButtonClicked()
    signal maxButtonClicked()

    function hostWindow() {
        return (typeof launcherWindow !== "undefined" && launcherWindow) ? launcherWindow : null
    }

    function shellValue(name, fallback) {
        return (typeof shell !== "undefined" && shell && shell[name] !== undefined) ? shell[name] : fallback
    }

    function isWebLink(url) {
        return WebLink.isWebLink(url)
    }

    function openLink(url) {
        WebLink.open(url)
    }

    // An item's rectangle in the window's physical pixels.
    function windowRect(item) {
        return Qt.rect(dpiRoot.x + (roundedPanel.x + item.x) * dpiRoot.dpi,
                       dpiRoot.y + (roundedPanel.y + item.y) * dpiRoot.dpi,
                       item.width * dpiRoot.dpi, item.height * dpiRoot.dpi)
    }

    QkStyles { id: qkstyle }

    component CaptionButton: SmallIconButton {
        width: 32
        height: 32
        iconWidth: 16
        iconHeight: 16
        activeFocusOnTab: false
        bgColor: "transparent"
        colorOverlay: true
        overlayColor: qkstyle.style.lightColor
        Accessible.role: Accessible.Button
        Accessible.ignored: !visible || opacity == 0
    }

    RoundedPanel {
        id: roundedPanel
        objectName: "roundedPanel"
        anchors.fill: parent
        hasShadow: false
        rounded: false

        Rectangle {
            id: clientBg
            objectName: "clientBg"
            anchors.fill: parent
            color: (dpiRoot.hostWindow() && dpiRoot.hostWindow().isBlurSupported) ? qkstyle.style.bgColor
                                                                                 : qkstyle.style.bgBlurColor

            Image {
                id: backImage
                objectName: "backImage"
                anchors.fill: parent
                fillMode: Image.PreserveAspectCrop
                source: (typeof shell !== "undefined" && shell && typeof shell.GetSkinImage === "function")
                        ? shell.GetSkinImage(shell.currentSkinIndex) : ""
                opacity: qkstyle.style.appBgOpacity
                onStatusChanged: dpiRoot.bgImageStatus = (status === Image.Ready) ? Image.Ready : Image.Error
            }
        }

        Rectangle {
            id: titleColorRect
            anchors.fill: titleBar
            color: qkstyle.style.titleBarColor
        }

        Item {
            id: clientArea
            objectName: "clientArea"
            y: titleBar.height
            width: roundedPanel.width
            height: roundedPanel.height - titleBar.height
            clip: false
        }

        Item {
            id: titleBar
            objectName: "titleBar"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            height: 32

            Component.onCompleted: {
                var window = dpiRoot.hostWindow()
                if (!window)
                    return
                window.captionRect = Qt.binding(function() { return dpiRoot.windowRect(titleBar) })
                window.captionButtonRect = Qt.binding(function() { return dpiRoot.windowRect(captionButtonRow) })
                window.captionLogoRect = Qt.binding(function() { return dpiRoot.windowRect(logoButton) })
            }

            SmallIconButton {
                id: logoButton
                objectName: "logoButton"
                width: 80
                height: titleBar.height
                iconWidth: 48
                iconHeight: 20
                anchors.verticalCenter: parent.verticalCenter
                anchors.horizontalCenter: dpiRoot.iconCenter ? parent.horizontalCenter : undefined
                anchors.left: dpiRoot.iconCenter ? undefined : parent.left
                anchors.leftMargin: 0
                icon: (dpiRoot.iconCenter && dpiRoot.hostWindow() && dpiRoot.hostWindow().dpi > 1)
                      ? "qrc:/img/logo.svg" : "qrc:/img/logo.png"
                colorOverlay: !dpiRoot.iconCenter
                overlayColor: qkstyle.style.lightColor
                bgColor: "transparent"
                bgHoverColor: "transparent"
                activeFocusOnTab: false
                cursorShape: dpiRoot.shellValue("logoUrl", "") !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
                tooltip: dpiRoot.shellValue("logoUrl", "")
                onButtonClicked: dpiRoot.openLink(dpiRoot.shellValue("logoUrl", ""))
                Accessible.role: Accessible.Button
                Accessible.ignored: !visible || opacity == 0
                Accessible.name: "logo link"
                Accessible.description: "Opens logo in browser"
            }

            Rectangle {
                id: titleTextRect
                objectName: "titleTextRect"
                property int letterSpace: 5
                // A long title on a narrow window takes half the bar.
                readonly property int titleLength: dpiRoot.title.length
                readonly property real minimumWindowWidth: dpiRoot.hostWindow() && dpiRoot.hostWindow().minimumWidth
                                                           ? dpiRoot.hostWindow().minimumWidth : 0
                readonly property real fitLength: minimumWindowWidth + titleLength + letterSpace * (titleLength - 1)
                color: "transparent"
                anchors.verticalCenter: parent.verticalCenter
                height: titleBar.height - 20
                anchors.left: dpiRoot.iconCenter ? parent.left : logoButton.right
                anchors.leftMargin: dpiRoot.iconCenter ? 20 : 0
                anchors.right: dpiRoot.iconCenter ? logoButton.left : undefined
                width: titleBar.width < fitLength ? titleBar.width / 2 : titleBar.width + 20

                Accessible.role: Accessible.StaticText
                Accessible.name: dpiRoot.title
                Accessible.ignored: !visible || opacity == 0

                QkText {
                    id: titleText
                    objectName: "titleText"
                    anchors.centerIn: parent
                    width: parent.width
                    text: dpiRoot.title
                    elide: Text.ElideRight
                    font.bold: false
                    font.letterSpacing: titleTextRect.letterSpace
                    color: qkstyle.style.textWhiteColor
                    horizontalAlignment: Text.AlignHCenter
                }
            }

            Glow {
                anchors.fill: titleTextRect
                source: titleTextRect
                radius: 10
                samples: 16
                color: qkstyle.style.popupGradient0
            }

            Row {
                id: captionButtonRow
                objectName: "captionButtonRow"
                spacing: 0
                anchors.right: parent.right
                anchors.rightMargin: 0
                anchors.verticalCenter: parent.verticalCenter
                height: titleBar.height

                CaptionButton {
                    id: oemIconImage
                    objectName: "oemIconImage"
                    visible: dpiRoot.shellValue("oemLogo", "") !== ""
                    icon: dpiRoot.oemIcon
                    iconWidth: 48
                    iconHeight: 20
                    colorOverlay: false
                    bgHoverColor: "transparent"
                    cursorShape: Qt.PointingHandCursor
                    tooltip: dpiRoot.shellValue("oemLogoUrl", "")
                    onButtonClicked: dpiRoot.openLink(dpiRoot.shellValue("oemLogoUrl", ""))
                    Accessible.name: "oem logo link"
                    Accessible.description: "Opens logo in browser"
                }
                CaptionButton {
                    id: helpButton
                    objectName: "helpButton"
                    visible: dpiRoot.shellValue("helpUrl", "") !== ""
                    icon: "qrc:/img/help-icon.png"
                    bgHoverColor: "transparent"
                    cursorShape: Qt.PointingHandCursor
                    tooltip: qsTr("Valtor Software Help Center")
                    onButtonClicked: dpiRoot.openLink(dpiRoot.shellValue("helpUrl", ""))
                    Accessible.name: "help button"
                    Accessible.description: "opens help url"
                }
                CaptionButton {
                    id: feedbackButton
                    objectName: "feedbackButton"
                    visible: dpiRoot.shellValue("feedbackUrl", "") !== "" && dpiRoot.shellValue("isOmnipak", false) === true
                    icon: "qrc:/img/smile-icon.png"
                    bgHoverColor: "transparent"
                    cursorShape: Qt.PointingHandCursor
                    tooltip: dpiRoot.shellValue("feedbackUrl", "")
                    onButtonClicked: dpiRoot.openLink(dpiRoot.shellValue("feedbackUrl", ""))
                    Accessible.name: "feedback button"
                    Accessible.description: "opens feedback web application"
                }
                CaptionButton {
                    id: minButton
                    objectName: "minButton"
                    icon: "qrc:/img/minimize-icon.png"
                    onButtonClicked: dpiRoot.minButtonClicked()
                    Accessible.name: "minimize button"
                    Accessible.description: "minimizes the application"
                }
                CaptionButton {
                    id: maxButton
                    objectName: "maxButton"
                    icon: dpiRoot.isWindowMaximzied ? "qrc:/img/restore-icon.png" : "qrc:/img/maximize-icon.png"
                    onButtonClicked: dpiRoot.maxButtonClicked()
                    Accessible.name: "maximize/restore button"
                    Accessible.description: "maximize/restore the application"
                }
                CaptionButton {
                    id: closeButton
                    objectName: "closeButton"
                    icon: "qrc:/img/exit-icon.png"
                    onButtonClicked: dpiRoot.closeButtonClicked()
                    Accessible.name: "close button"
                    Accessible.description: "closes the application"
                }
            }
        }

        Item {
            id: contentArea
            objectName: "contentArea"
            anchors.top: titleBar.bottom
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right

            Image {
                objectName: "bottomshadow"
                y: 0
                width: parent.width
                height: 4
                source: "qrc:/img/shadow_bottom.png"
                fillMode: Image.Stretch
                visible: dpiRoot.showTopShadow
            }
        }
    }
}
