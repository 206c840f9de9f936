import QtQuick 2.3
import QtQuick.Controls 1.2
import QkQml 1.0
import "../Common"
import "../Common/Animation"
import "../Common/WebLink.js" as WebLink

// The main view's banner: the news feed's items one after another (the web
// banner), or the static picture, logo and line of text when web content is
// not allowed or there is no item. A click opens what is shown.
RoundedPanel {
    id: banner

    property int currentIndex: -1
    property int totalItemCount: 0
    property bool showWebBanner: true
    property bool pauseWebBanner: false
    property bool allowWebBanner: shell.allowWebBanner
    property string staticBannerImageSource: "qrc:/img/static_newsfeed_background.jpg"
    property string staticLogoImageSource: "qrc:/img/static_newsfeed_foreground_valtor.png"
    // No invitation to click without a link to open.
    property string staticBannerTextSource: shell.staticBannerUrl === "" ? ""
                                            : shell.isWorkstation
                                              ? qsTr("Click to learn more about %1.").arg(qsTranslate("QkStyles", "Valtor Pro Software"))
                                              : qsTr("Click to learn more about Qvx %1.").arg(qsTranslate("QkStyles", "Valtor Software"))
    property string staticWebLink: shell.staticBannerUrl
    property bool alternate: false

    // The new picture slides in from the right over the previous one.
    function setBannerImage(imageSource) {
        if (alternate) {
            bannerImage.source = imageSource
            bannerIn.target = bannerImage
            bannerIn.start()
            bannerImage.z = 1
            bannerImage2.z = 0
        } else {
            bannerImage2.source = imageSource
            bannerIn.target = bannerImage2
            bannerIn.start()
            bannerImage2.z = 1
            bannerImage.z = 0
        }
        alternate = !alternate
    }

    function goToNextItem(isCircular) {
        if (isCircular && currentIndex === totalItemCount - 1) {
            currentIndex = 0
            return
        }
        if (currentIndex < totalItemCount - 1)
            currentIndex = currentIndex + 1
    }

    function goToPreviousItem() {
        if (currentIndex > 0)
            currentIndex = currentIndex - 1
    }

    function openLink() {
        if (allowWebBanner && showWebBanner && currentIndex >= 0)
            WebLink.open(newsfeedModel.GetLink(currentIndex))
        else
            WebLink.open(staticWebLink)
    }

    function showStatic() {
        showWebBanner = false
        setBannerImage(staticBannerImageSource)
        logoImage.newSource = staticLogoImageSource
        bannerTitle.text = staticBannerTextSource
    }

    rounded: false
    hasShadow: true

    onCurrentIndexChanged: {
        if (currentIndex < totalItemCount && currentIndex >= 0 && totalItemCount > 0) {
            setBannerImage("image://newsfeedip/" + newsfeedModel.GetBackgroundImageSource(currentIndex))
            logoImage.newSource = "image://newsfeedip/" + newsfeedModel.GetLogoSource(currentIndex)
            bannerTitle.text = newsfeedModel.GetTitle(currentIndex)
        }
    }

    onAllowWebBannerChanged: {
        if (allowWebBanner && totalItemCount > 0) {
            showWebBanner = true
            return
        }
        showStatic()
    }

    // The model fetches what arrived while it was hidden before the mode is
    // decided here.
    onVisibleChanged: {
        if (newsfeedModel.visible !== banner.visible)
            newsfeedModel.visible = banner.visible
        showWebBanner = newsfeedModel.visible && allowWebBanner && newsfeedModel.ListCount() !== 0
    }

    Connections {
        target: newsfeedModel
        function onNewsfeedListChanged() {
            banner.totalItemCount = newsfeedModel.ListCount()
            banner.currentIndex = newsfeedModel.ListCount() > 0 ? 0 : -1
            if (banner.totalItemCount == 0)
                banner.showStatic()
            else if (banner.allowWebBanner)
                banner.showWebBanner = true
        }
        function onHide() { banner.showWebBanner = false }
        function onVisibleChanged() {
            if (banner.allowWebBanner && newsfeedModel.visible)
                banner.showWebBanner = true
        }
    }

    Timer {
        id: bannerTimer
        objectName: "bannerTimer"
        running: banner.showWebBanner && !banner.pauseWebBanner
        repeat: true
        interval: newsfeedModel.GetNavigationTime() * 1000
        onTriggered: banner.goToNextItem(true)
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"

        Image {
            id: bannerImage
            objectName: "bannerImage"
            width: parent.width
            height: parent.height
            source: banner.staticBannerImageSource
            fillMode: Image.PreserveAspectCrop
            transformOrigin: Item.Center
            opacity: 1
            z: 0
            Behavior on opacity { LongNumberAnimation {} }
        }

        Image {
            id: bannerImage2
            objectName: "bannerImage2"
            width: parent.width
            height: parent.height
            source: ""
            fillMode: Image.PreserveAspectCrop
            transformOrigin: Item.Center
            opacity: 0
            z: 1
            Behavior on opacity { LongNumberAnimation {} }
        }

        ParallelAnimation {
            id: bannerIn
            property var target: null
            LongNumberAnimation {
                target: bannerIn.target
                property: "opacity"
                from: 0
                to: 1
                defaultDuration: 500
            }
            LongNumberAnimation {
                target: bannerIn.target
                property: "x"
                from: banner.width
                to: 0
                easing.type: Easing.OutCubic
                defaultDuration: 1000
            }
        }

        Image {
            id: logoImage
            objectName: "logoImage"
            property string newSource: ""
            width: 400
            height: 300
            anchors.centerIn: parent
            source: banner.staticLogoImageSource
            fillMode: Image.PreserveAspectFit
            z: 3

            onNewSourceChanged: logoFadeOut.start()

            LongNumberAnimation {
                id: logoFadeOut
                target: logoImage
                property: "opacity"
                to: 0
                onStopped: {
                    logoImage.source = logoImage.newSource
                    logoFadeIn.start()
                }
            }
            LongNumberAnimation {
                id: logoFadeIn
                target: logoImage
                property: "opacity"
                to: 1
            }
        }

        Rectangle {
            objectName: "titleStrip"
            anchors.bottom: parent.bottom
            width: parent.width
            height: 48
            color: "#40000000"
            z: 4
            visible: bannerTitle.text !== ""

            QkText {
                id: bannerTitle
                objectName: "bannerTitle"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 32
                anchors.rightMargin: 32
                anchors.verticalCenter: parent.verticalCenter
                font.pixelSize: qkstyle.style.defaultFontSize
                font.bold: false
                text: banner.staticBannerTextSource
                color: qkstyle.style.textWhiteColor
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.description: text
                Accessible.name: "Newsfeed_title" + qkstyle.style.accessibleIdDelimiter + Accessible.description
                Accessible.ignored: !visible || opacity == 0
            }
        }

        MouseArea {
            objectName: "bannerMouseArea"
            anchors.fill: parent
            cursorShape: (banner.staticWebLink !== "" || banner.showWebBanner) ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: banner.openLink()
            Accessible.role: Accessible.Button
            Accessible.description: banner.allowWebBanner ? "Online" : "Offline"
            Accessible.name: "Newsfeed" + qkstyle.style.accessibleIdDelimiter + Accessible.description
            Accessible.ignored: !visible || opacity == 0
            Accessible.onPressAction: banner.openLink()
        }
    }
}
