import QtQuick 2.3
import QtQuick.Controls 1.2
import QkQml 1.0
import "../Common"
import "../Common/WebLink.js" as WebLink

// The footer's menu bar: the page buttons of the preferences panel with the
// unread badge and the update mark, then the links to the maker's pages. It
// only emits signals; the window decides which page opens. It reads the
// window's showPrefPage and qkstyle by name.
Item {
    id: menuBar

    property int buttonWidth: Math.min(width / 6, 200)
    property int notificationUnreadItemCount: 0
    // Invokables without change signals: read once.
    property bool hrqSupport: shell.IsDriverHRQSupported()
    property bool mobileSupport: shell.IsMobileServerSupported()

    signal driverButtonClicked()
    signal prefButtonClicked()
    signal notifyButtonClicked()
    signal mobileButtonClicked()

    // The badge text follows this handler alone from the first change on.
    onNotificationUnreadItemCountChanged: indicatorText.text = menuBar.notificationUnreadItemCount

    component PageButton: SquareButton {
        property var pages: []
        readonly property bool selected: pages.indexOf(showPrefPage) >= 0

        width: menuBar.buttonWidth
        height: menuBar.height
        buttonMargin: 32
        activeFocusOnTab: true
        hasShadow: false
        rounded: false
        captionFont.bold: false
        captionFont.pixelSize: qkstyle.style.defaultFontSize
        showCaptionOnRight: true
        iconSize: 16
        iconColorOverlay: true
        bgColor: selected ? qkstyle.style.prefMenuBgColor : "transparent"
        fgColor: selected ? qkstyle.style.footerTextDarkColorHover : qkstyle.style.footerTextDarkColor
        bgHoverColor: qkstyle.style.prefMenuBgHoverColor
        fgHoverColor: qkstyle.style.footerTextDarkColorHover
        Accessible.role: Accessible.Button
        Accessible.ignored: !visible || opacity == 0
        Accessible.onPressAction: buttonClicked()
    }

    component Divider: Image {
        width: 1
        height: menuBar.height
        source: qkstyle.style.brownDivider
        fillMode: Image.Stretch
    }

    component LinkButton: SmallIconButton {
        // A model without the address property leaves the link unset.
        property var link: ""
        property bool shown: true

        height: socialRow.height - 6
        width: height
        anchors.verticalCenter: parent.verticalCenter
        cursorShape: Qt.PointingHandCursor
        visible: (link ? String(link).length : 0) != 0 && shown
        Accessible.role: Accessible.Button
        Accessible.ignored: !visible || opacity == 0
        Accessible.onPressAction: WebLink.open(link)
        onButtonClicked: WebLink.open(link)
    }

    Row {
        id: barRow
        objectName: "barRow"
        spacing: 0
        anchors.fill: parent

        // The follow text gives its room up to the link icons when the bar
        // gets too narrow, and takes it back once it fits again.
        onWidthChanged: {
            if (!shell.showSocials)
                return
            // The buttons follow the width at once; place the row anew so
            // that the marker tells where the content ends now.
            socialRow.forceLayout()
            barRow.forceLayout()
            if (rightmost.x > barRow.width && followtext.visible)
                followtext.visible = false
            else if (!followtext.visible && rightmost.x + followtext.width < barRow.width)
                followtext.visible = true
        }

        PageButton {
            id: driverUpdateButton
            objectName: "driverUpdateButton"
            pages: [1, 4, 5]
            caption: menuBar.hrqSupport ? qsTr("Driver Options") : qsTr("Updates")
            icon: "qrc:/img/check-icon.png"
            visible: shell.IsDriverUpdateVisible() || menuBar.hrqSupport
            Accessible.name: "driver update button"
            Accessible.description: "open the driver update"
            onButtonClicked: menuBar.driverButtonClicked()
        }
        Divider {}
        PageButton {
            id: prefButton
            objectName: "prefButton"
            pages: [2]
            caption: qsTr("Preferences")
            icon: "qrc:/img/preferences-icon.png"
            Accessible.name: "pref button"
            Accessible.description: "open the preference menu"
            onButtonClicked: menuBar.prefButtonClicked()
        }
        Divider {}
        PageButton {
            id: notifyButton
            objectName: "notifyButton"
            pages: [3]
            caption: qsTr("Notifications")
            icon: "qrc:/img/notification-icon.png"
            visible: shell.IsNotificationUIComponentSupported() ? true : false
            Accessible.name: "notify button"
            Accessible.description: "open the notification"
            onButtonClicked: menuBar.notifyButtonClicked()

            Rectangle {
                id: indicatorRect
                objectName: "indicatorRect"
                width: 12
                height: width
                radius: width
                x: notifyButton.iconXLocation - width / 2
                y: 2
                color: qkstyle.style.qkThemeColor
                visible: menuBar.notificationUnreadItemCount > 0

                QkText {
                    id: indicatorText
                    objectName: "indicatorText"
                    anchors.centerIn: parent
                    text: menuBar.notificationUnreadItemCount
                    font.pixelSize: qkstyle.style.smallerFontSize
                    color: qkstyle.style.textWhiteColor
                }
            }
        }
        Divider {}
        PageButton {
            id: mobileServerButton
            objectName: "mobileServerButton"
            pages: [6]
            caption: qkstyle.style.mobileProductName
            icon: "qrc:/img/mobile-icon.png"
            visible: menuBar.mobileSupport
            Accessible.name: "Mobile Server Button"
            Accessible.description: "open the mobile server configuration menu"
            onButtonClicked: menuBar.mobileButtonClicked()
        }
        Divider {}

        Row {
            id: socialRow
            objectName: "socialRow"
            spacing: 0
            // As wide as its content, so the marker after it marks the end of
            // the bar's content.
            visible: shell.showSocials
            height: menuBar.height

            Item {
                width: 15
                height: socialRow.height
            }
            QkText {
                id: followtext
                objectName: "followtext"
                text: qsTr("Follow %1").arg(shell.companyName)
                color: qkstyle.style.footerTextDarkColor
                height: socialRow.height
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: qkstyle.style.defaultFontSize
                font.bold: false
            }
            Item {
                width: 15
                height: socialRow.height
            }
            LinkButton {
                objectName: "youkuLink"
                icon: "qrc:/img/youku-icon.png"
                tooltip: qsTr("Qvx官方主页")
                link: shell.youkuUrl
                shown: !shell.showGeneralSocial
                Accessible.name: "youku link"
                Accessible.description: "Opens youku in browser"
            }
            LinkButton {
                objectName: "wechatLink"
                icon: "qrc:/img/wechat-icon.png"
                tooltip: qsTr("Qvx中国")
                link: shell.wechatUrl
                shown: !shell.showGeneralSocial
                Accessible.name: "wechat link"
                Accessible.description: "Opens wechat in browser"
            }
            LinkButton {
                objectName: "sinaWeiboLink"
                icon: "qrc:/img/sinaweibo_icon.png"
                tooltip: qsTr("Qvx中国")
                link: shell.sinaWeiboUrl
                shown: !shell.showGeneralSocial
                Accessible.name: "Sina weibo link"
                Accessible.description: "Opens Sina weibo in browser"
            }
            LinkButton {
                objectName: "facebookLink"
                icon: "qrc:/img/facebook-icon.png"
                tooltip: qsTr("Facebook")
                link: shell.facebookUrl
                shown: shell.showGeneralSocial
                Accessible.name: "facebook link"
                Accessible.description: "Opens facebook in browser"
            }
            LinkButton {
                objectName: "twitterLink"
                icon: "qrc:/img/twitter-icon.png"
                tooltip: qsTr("Twitter")
                link: shell.twitterUrl
                shown: shell.showGeneralSocial && !shell.isWorkstation
                Accessible.name: "twitter link"
                Accessible.description: "Opens twitter in browser"
            }
            LinkButton {
                objectName: "googleLink"
                icon: "qrc:/img/google-icon.png"
                tooltip: qsTr("Google+")
                link: shell.googleUrl
                shown: shell.showGeneralSocial
                Accessible.name: "google+ link"
                Accessible.description: "Opens google+ in browser"
            }
            LinkButton {
                objectName: "youtubeLink"
                icon: "qrc:/img/youtube-icon.png"
                tooltip: qsTr("YouTube")
                link: shell.youtubeUrl
                shown: shell.showGeneralSocial
                Accessible.name: "youtube link"
                Accessible.description: "Opens youtube in browser"
            }
            LinkButton {
                objectName: "instagramLink"
                icon: "qrc:/img/insta-icon.png"
                tooltip: qsTr("Instagram")
                link: shell.instagramUrl
                shown: shell.showGeneralSocial && !shell.isWorkstation
                Accessible.name: "instagram link"
                Accessible.description: "Opens instagram in browser"
            }
            LinkButton {
                objectName: "pinterestLink"
                icon: "qrc:/img/pin-icon.png"
                tooltip: qsTr("Pinterest")
                link: shell.pinterestUrl
                shown: shell.showGeneralSocial
                Accessible.name: "pinterest link"
                Accessible.description: "Opens pinterest in browser"
            }
            LinkButton {
                objectName: "vornelLink"
                icon: "qrc:/img/vornel-social.png"
                tooltip: qsTr("Vornel")
                link: shell.vornelUrl
                shown: shell.showGeneralSocial
                Accessible.name: "Vornel link"
                Accessible.description: "Opens vornel in browser"
            }
        }

        Item {
            id: rightmost
            objectName: "rightmost"
            width: 1
            height: menuBar.height
        }
    }

    Connections {
        target: notificationModel
        function onUnreadItemCountChanged() { menuBar.notificationUnreadItemCount = notificationModel.unreaditemCount }
    }

    // The argument may lag the property; the property decides. Once set the
    // caption no longer follows hrqSupport, and the warning icon stays.
    Connections {
        target: driverUpdate
        function onIsUpdateAvailable(available) {
            if (driverUpdate.UpdateAvailable) {
                driverUpdateButton.icon = "qrc:/img/warning-icon.png"
                driverUpdateButton.caption = qsTr("New Update")
            } else {
                driverUpdateButton.caption = qsTr("Updates")
            }
        }
    }
}
