import QtQuick 2.3
import QtQuick.Controls 1.2
import QkQml 1.0
import "../Common"
import "../Common/Animation"
import "../Common/WebLink.js" as WebLink

// The notification page of the preferences panel: the model's notifications,
// newest first, with a dot while unread, expandable text, go-to-app on a
// click, delete and "Clear All". Leaving the page marks everything read; the
// items have no change signals, so the next showing rebuilds the rows to drop
// the dots.
Item {
    property int closeButtonWidth: 16
    property var selectedNotificationItem: undefined
    property bool refreshOnNextVisibility: false

    // The element at index of the model's current list, or null when the
    // index names none (the list may have changed under the row).
    function itemAt(index) {
        var list = notificationModel.notificationList
        if (!list || index < 0 || index >= list.length || !list[index])
            return null
        return list[index]
    }

    function removeButtonClicked(index) {
        notificationList.currentIndex = index
        var item = itemAt(notificationList.currentIndex)
        if (!item)
            return
        selectedNotificationItem = item
        notificationModel.DeleteNotification(selectedNotificationItem.msgId)
    }

    function goToApp(index) {
        notificationList.currentIndex = index
        var item = itemAt(notificationList.currentIndex)
        if (!item)
            return
        selectedNotificationItem = item
        notificationModel.GoToApp(selectedNotificationItem.msgId)
    }

    id: page
    opacity: enabled ? 1 : 0
    visible: enabled
    Behavior on opacity { QuickNumberAnimation {} }

    Accessible.role: Accessible.Border
    Accessible.name: "Notification page"
    Accessible.ignored: !visible || opacity == 0

    onVisibleChanged: {
        if (notificationModel.visible !== visible)
            notificationModel.visible = visible
        if (visible && refreshOnNextVisibility) {
            notificationModel.RefreshUI()
            return
        }
        if (!visible)
            refreshOnNextVisibility = notificationModel.MarkAllAsRead()
    }

    Connections {
        target: notificationModel
        function onNotificationListChanged() {
            notificationList.model = notificationModel.notificationList
            notificationList.positionViewAtBeginning()
        }
    }

    Item {
        anchors.fill: parent

        Rectangle {
            id: bgRect
            anchors.fill: parent
            color: "transparent"

            Rectangle {
                id: headerRect
                objectName: "headerRect"
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.rightMargin: closeButtonWidth
                height: 48
                color: "transparent"

                QkText {
                    id: headerText
                    anchors.left: parent.left
                    anchors.leftMargin: 24
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 32
                    text: qsTr("View and hide notifications.")
                    wrapMode: Text.WordWrap
                    elide: Text.ElideRight
                    font.pixelSize: qkstyle.style.defaultFontSize
                    color: qkstyle.style.appDescriptionColor
                }

                SquareButton {
                    id: clearAllButton
                    objectName: "clearAllButton"
                    anchors.right: parent.right
                    y: 0
                    width: 100
                    height: parent.height
                    caption: qsTr("Clear All")
                    captionFont.bold: false
                    captionFont.pixelSize: qkstyle.style.defaultFontSize
                    fgColor: qkstyle.style.appPanelHelpFgColor
                    fgHoverColor: qkstyle.style.appPanelHelpFgHoverColor
                    bgHoverColor: qkstyle.style.appPanelHelpBgHoverColor
                    showCaptionOnRight: true
                    hideCaptionIfTooLong: true
                    rounded: false
                    icon: "qrc:/img/discard-icon.png"
                    iconColorOverlay: false
                    iconSize: 16
                    bgImage: ""
                    hasShadow: false
                    Accessible.role: Accessible.Button
                    Accessible.name: caption + " - button"
                    Accessible.ignored: !visible || opacity == 0
                    Accessible.onPressAction: clearAllButton.buttonClicked()
                    onButtonClicked: notificationModel.DeleteAllNotification()
                }
            }

            Rectangle {
                id: emptyRectId
                objectName: "emptyRect"
                color: "transparent"
                anchors.top: headerRect.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                visible: !(notificationList.count > 0)

                QkText {
                    objectName: "emptyText"
                    anchors.centerIn: parent
                    text: qsTr("You have no notifications.")
                    color: qkstyle.style.textWhiteColor
                    font.pixelSize: qkstyle.style.defaultFontSize
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Notification empty"
                    Accessible.description: "Notification empty"
                    Accessible.ignored: !visible || opacity == 0
                }
            }

            ScrollView {
                id: driverChangeScroll
                objectName: "driverChangeScroll"
                style: qkstyle.style.scrollviewstyle
                activeFocusOnTab: false
                anchors.top: headerRect.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                visible: !emptyRectId.visible
                Accessible.role: Accessible.ScrollBar
                Accessible.name: "notification list scrollbar"
                Accessible.ignored: !visible || opacity == 0
                Accessible.onIncreaseAction: flickableItem.contentY += 10
                Accessible.onDecreaseAction: flickableItem.contentY -= 10

                ListView {
                    id: notificationList
                    objectName: "notificationList"
                    anchors.fill: parent
                    // Every list change builds all rows anew: only the rows
                    // in sight are made, the rest as the user scrolls.
                    cacheBuffer: 0
                    model: notificationModel.notificationList
                    delegate: NotificationRow {
                        width: notificationList.width
                        onGoToAppRequested: page.goToApp(index)
                        onRemoveRequested: page.removeButtonClicked(index)
                    }
                }
            }
        }
    }
}
