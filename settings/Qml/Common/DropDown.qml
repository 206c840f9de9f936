import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Window 2.1
import QtGraphicalEffects 1.0
import QkQml 1.0

// A text button showing the current entry that opens its list right below
// itself; Up and Down on the button step through the entries in place.
Item {
    id: rootItem

    property var window
    property Component buttonDelegate
    property bool isMouseHover: false

    property alias buttonRounded: textButton.rounded
    property alias buttonShadow: textButton.hasShadow
    property alias buttonImage: textButton.bgImage
    property alias captionFont: textButton.captionFont
    property alias captionWrapMode: textButton.captionWrapMode
    property alias captionElide: textButton.captionElide
    property alias captionHorizontalAlignment: textButton.captionHorizontalAlignment
    property alias buttonBgColor: textButton.bgColor
    property alias buttonBgHoverColor: textButton.bgHoverColor
    property alias buttonFgColor: textButton.fgColor
    property alias buttonFgHoverColor: textButton.fgHoverColor

    property alias model: popupMenu.model
    property alias textRole: popupMenu.textRole
    property alias menuItemHeight: popupMenu.menuItemHeight
    property alias menuItemMaxWidth: popupMenu.menuItemMaxWidth
    property alias menuFont: popupMenu.menuFont
    property alias menuHorizontalAlignment: popupMenu.menuHorizontalAlignment
    property alias currentIndex: popupMenu.currentIndex
    property alias currentText: popupMenu.currentText
    property alias menuRounded: popupMenu.rounded
    property alias menuRoundedBottom: popupMenu.roundedBottom
    property alias menuBgColor: popupMenu.bgColor
    property alias menuBgHoverColor: popupMenu.bgHoverColor
    property alias menuBgImage: popupMenu.bgImage
    property alias menuFgColor: popupMenu.fgColor
    property alias menuFgHoverColor: popupMenu.fgHoverColor

    signal activated(int menuIndex)

    function openPopup(item) {
        var p = rootItem.mapToItem(null, 0, textButton.height)
        popupMenu.popup(p.x, p.y, textButton.width)
    }

    function entryCount() {
        if (!model)
            return 0
        return model.count ? model.count : (model.length ? model.length : 0)
    }

    implicitWidth: Math.max(50, textButton.implicitWidth)
    implicitHeight: 24

    Component.onCompleted: {
        if (!window && typeof launcherWindow !== "undefined")
            window = launcherWindow
    }

    TextButton {
        id: textButton
        objectName: "textButton"
        anchors.top: parent.top
        anchors.left: parent.left
        width: rootItem.width
        height: rootItem.height
        activeFocusOnTab: true
        rounded: false
        hasShadow: false
        caption: rootItem.currentText
        captionElide: Text.ElideRight

        Accessible.ignored: !visible || opacity === 0
        Accessible.name: rootItem.Accessible.name + " - dropdown button"
        Accessible.role: Accessible.Button

        onButtonClicked: rootItem.openPopup(textButton)

        Keys.onEscapePressed: popupMenu.closeDropDown()
        Keys.onUpPressed: {
            if (rootItem.currentIndex <= 0)
                return
            rootItem.currentIndex = rootItem.currentIndex - 1
            rootItem.activated(rootItem.currentIndex)
        }
        Keys.onDownPressed: {
            // Also nothing on an empty list, where there is no last entry.
            if (rootItem.currentIndex >= rootItem.entryCount() - 1)
                return
            rootItem.currentIndex = rootItem.currentIndex + 1
            rootItem.activated(rootItem.currentIndex)
        }
    }

    PopupMenu {
        id: popupMenu
        entriesOnFirstOpen: true
        window: rootItem.window
        rounded: false
        onActivated: rootItem.activated(menuIndex)
    }
}
