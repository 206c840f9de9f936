import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Window 2.0
import QkQml 1.0
import "../Common"
import "../Common/Animation"

// The main window: app list bar, banner and footer menu in the main view; the
// feature pages (placed into qkAppArea by the shell preload) in the
// application view; the preferences panel flying in over the main view; and
// the busy overlay. Pages reach the ids and root properties here by name.
QkApplicationWindow {
    id: launcherWindow

    property int headerMargin: 40
    property int footerMargin: 32
    property int showPrefPage: 0
    property int showAppId: -1
    // Read once: the switch page replaces the update pages for the window's life.
    property bool hrqSupport: shell.IsDriverHRQSupported()
    property alias showTopShadow: uiRoot.showTopShadow

    function onStartShowingBusyStatus() {
        showPrefPage = hrqSupport ? 5 : 1
        busyIndicatorWindow.showDialog()
    }

    function onStopShowingBusyStatus() {
        busyIndicatorWindow.hideDialog()
    }

    function showingBusyStatus() {
        busyIndicatorWindow.showDialog()
    }

    width: 1000
    height: 480
    minimumWidth: 500 * dpi
    minimumHeight: 450 * dpi
    initialPosition: QkApplicationWindow.Center
    visible: shell.visible
    uiId: QkApplicationWindow.Launcher
    title: qsTranslate(qkstyle.styleName, qkstyle.style.qkProductName).toUpperCase()
    topMost: shell.alwaysOnTop
    color: "transparent"

    QkStyles { id: qkstyle }

    Connections {
        target: shell
        function onDoClose() { launcherWindow.close() }
        function onNavigateToDefault() {
            uiRoot.state = "showMain"
            showAppId = -1
            showPrefPage = 0
        }
        function onNavigateToApp(appId) {
            uiRoot.state = "showApp"
            showAppId = appId
            showPrefPage = 0
        }
        function onShow() {
            openAnimation.start()
            showPrefPage = 0
        }
        function onHide() { showPrefPage = 0 }
        function onNavigateToPrefPage(value) { showPrefPage = value }
        function onRefreshAppList() { appList.updateAppList() }
    }

    // The companion page hides the Done button while it walks through its
    // pairing steps; from its first signal on, only it decides.
    Connections {
        target: mobileWelcomePage
        function onToggleBackButtonVisibility(shown) { backButton.visible = shown }
    }

    WindowChrome {
        id: uiRoot
        objectName: "uiRoot"
        window: launcherWindow
        dpi: launcherWindow.dpi
        title: launcherWindow.title
        oemIcon: "image://brandingImgProvider/OEMLogo"
        Accessible.name: "qk-launcher"
        Accessible.ignored: !visible || opacity == 0

        onCloseButtonClicked: launcherWindow.NotifyLifecycleClose()
        onMinButtonClicked: launcherWindow.showMinimized()
        onMaxButtonClicked: {
            if (uiRoot.isWindowMaximzied)
                launcherWindow.showNormal()
            else
                launcherWindow.showMaximized()
        }

        states: [
            State {
                name: "showMain"
                PropertyChanges { target: footerPanel; enabled: true }
                PropertyChanges { target: appListPanel; y: 0 }
                PropertyChanges { target: bannerArea; opacity: 1 }
            },
            State {
                name: "showApp"
                PropertyChanges { target: footerPanel; enabled: false }
                PropertyChanges { target: appListPanel; y: appListPanel.parent.height - appListPanel.height }
                PropertyChanges { target: bannerArea; opacity: 0 }
            }
        ]
        transitions: Transition {
            ParallelAnimation {
                LongNumberAnimation {
                    targets: [footerPanel, appListPanel, bannerArea]
                    properties: "opacity, y"
                }
            }
        }

        clientContents: Item {
            anchors.fill: parent
            Rectangle {
                id: appArea
                objectName: "qkAppArea"
                x: 0
                y: 0
                width: parent.width
                height: parent.height - Math.max(footerMargin, headerMargin)
                color: "transparent"
            }
        }

        LongNumberAnimation {
            id: openAnimation
            target: uiRoot
            property: "opacity"
            from: 0
            to: 1
            easing.type: Easing.OutCubic
        }

        Banner {
            id: bannerArea
            objectName: "bannerArea"
            y: headerMargin
            width: parent.width
            height: parent.height - y - footerMargin
            rounded: false
            enabled: uiRoot.state === "showMain" && showPrefPage === 0
            pauseWebBanner: launcherWindow.visibility == 3 || showPrefPage !== 0
            // With a skin picture the open panel is transparent and shows the skin, not the banner.
            visible: opacity !== 0 && launcherWindow.visible
                     && (uiRoot.bgImageStatus !== Image.Ready || showPrefPage === 0)
        }

        // The preferences panel: one page at a time over the main view, rising
        // in when a page is chosen and sinking out when closed.
        RoundedPanel {
            id: prefPanel
            objectName: "prefPanel"
            x: 0
            y: headerMargin
            width: parent.width
            height: parent.height - footerMargin - headerMargin
            enabled: showPrefPage !== 0
            opacity: enabled ? 1 : 0
            rounded: false
            hasShadow: false

            Behavior on opacity { LongNumberAnimation {} }

            onEnabledChanged: {
                if (enabled)
                    flyIn.start()
                else
                    flyOut.start()
            }

            LongNumberAnimation {
                id: flyIn
                target: prefPanel
                property: "y"
                from: uiRoot.height
                to: headerMargin
            }

            LongNumberAnimation {
                id: flyOut
                target: prefPanel
                property: "y"
                from: headerMargin
                to: uiRoot.height
            }

            Rectangle {
                objectName: "prefBackground"
                anchors.fill: parent
                color: uiRoot.bgImageStatus === Image.Ready ? "transparent" : qkstyle.style.prefBGColor
            }

            DriverUpdateMain {
                id: driverPage
                objectName: "driverPage"
                anchors.fill: parent
                enabled: showPrefPage == 1
            }

            DriverHRQ {
                id: hrqDriverPage
                objectName: "hrqDriverPage"
                anchors.fill: parent
                enabled: showPrefPage == 5
            }

            Preferences {
                id: prefPage
                objectName: "prefPage"
                anchors.fill: parent
                enabled: showPrefPage == 2
            }

            NotificationMain {
                id: notificationPage
                objectName: "notificationPage"
                anchors.fill: parent
                enabled: showPrefPage == 3
                closeButtonWidth: backButton.width
            }

            DriverUpdate {
                id: softwareUpdatePage
                objectName: "softwareUpdatePage"
                anchors.fill: parent
                enabled: showPrefPage == 4
            }

            PlaceholderPage {
                id: mobileWelcomePage
                objectName: "mobileWelcomePage"
                anchors.fill: parent
                enabled: showPrefPage == 6
                pageName: "Qvx Link"
            }

            SquareButton {
                id: backButton
                objectName: "backButton"
                anchors.top: parent.top
                anchors.right: parent.right
                height: 48
                width: desiredWidth
                caption: qsTr("Done")
                showCaptionOnRight: true
                hideCaptionIfTooLong: true
                captionFont.bold: false
                captionFont.pixelSize: qkstyle.style.defaultFontSize
                icon: "qrc:/img/check-icon.png"
                iconSize: 16
                iconColorOverlay: false
                bgImage: ""
                rounded: false
                hasShadow: false
                fgColor: qkstyle.style.appPanelHelpFgColor
                fgHoverColor: qkstyle.style.appPanelHelpFgHoverColor
                bgHoverColor: qkstyle.style.appPanelHelpBgHoverColor
                visible: showPrefPage !== 0
                Accessible.name: "Done - button"
                Accessible.role: Accessible.Button
                Accessible.ignored: !visible || opacity == 0
                Accessible.onPressAction: backButton.buttonClicked()

                onButtonClicked: {
                    if (showPrefPage == 3)
                        notificationModel.visible = false
                    showPrefPage = 0
                }
            }
        }

        Rectangle {
            id: footerColorRect
            x: footerPanel.x
            y: footerPanel.y
            width: footerPanel.width
            height: footerPanel.height
            color: qkstyle.style.footerBarColor
        }

        RoundedPanel {
            id: footerPanel
            objectName: "footerPanel"
            x: 0
            y: parent.height - footerMargin
            width: parent.width
            height: footerMargin
            rounded: false
            hasShadow: false

            PrefMenu {
                id: prefMenu
                objectName: "prefMenu"
                anchors.fill: parent

                onDriverButtonClicked: {
                    if (!shell.IsDriverUpdateRuntimeAvailable())
                        return
                    // The window's flag, not the menu bar's own of the same name.
                    if (launcherWindow.hrqSupport)
                        showPrefPage = 5
                    else
                        showPrefPage = shell.IsInstallNextAvailable() ? 1 : 4
                }
                onPrefButtonClicked: showPrefPage = 2
                onNotifyButtonClicked: showPrefPage = 3
                onMobileButtonClicked: showPrefPage = 6
            }
        }

        RoundedPanel {
            id: appListPanel
            objectName: "appListPanel"
            width: parent.width
            height: headerMargin
            y: 0
            rounded: false
            hasShadow: true

            Image {
                anchors.fill: parent
                source: qkstyle.style.silverGradient
                fillMode: Image.PreserveAspectCrop
            }

            AppView {
                id: appList
                objectName: "appList"
                anchors.fill: parent
                showHome: uiRoot.state === "showApp"
                smallIcon: true
                smallIconHeight: headerMargin
                fgColor: qkstyle.style.darkColor
                fgHoverColor: qkstyle.style.darkColorHover
                selectedApp: showAppId
                Accessible.name: "main app list"
                Accessible.ignored: !visible || opacity == 0
            }
        }

        Rectangle {
            id: blurRect
            objectName: "blurRect"
            x: busyIndicatorWindow.x
            y: busyIndicatorWindow.y
            width: busyIndicatorWindow.width
            height: busyIndicatorWindow.height
            color: "gray"
            opacity: 0.7
            visible: busyIndicatorWindow.visible
        }

        BusyIndicatorWindow {
            id: busyIndicatorWindow
            objectName: "busyIndicatorWindow"
            background: appArea

            // Swallows the pointer so nothing beneath reacts while busy.
            MouseArea {
                objectName: "busyMouseBlocker"
                anchors.fill: parent
                hoverEnabled: true
                propagateComposedEvents: false
            }
        }
    }

    Component.onCompleted: NotifyLifecyclePreloadComplete()
}
