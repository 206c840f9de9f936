import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Window 2.1
import QtGraphicalEffects 1.0

// The choice row: a face button with the caption, the chosen entry and a
// chevron, opening its list right under itself. Up and Down on the face
// button step through the entries in place, each step a full choice.
Item {
    id: rootItem

    property var window
    property bool enableAnalyticsTracking: false
    property Component buttonDelegate
    property bool isMouseHover: false

    property alias caption: textButton.caption
    property alias caption2: textButton.caption2
    property alias showCaption2: textButton.showCaption2
    property alias selectedItemString: textButton.selectedItemString
    property alias selectedItemAddonText: textButton.selectedItemAddonString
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
    property alias showLeftImage: textButton.showLeftImage
    property alias leftImageSource: textButton.leftImageSource
    property alias leftImageSize: textButton.leftImageSize
    property alias analyticsFeatureName: textButton.analyticsFeatureName
    property alias analyticsKey: textButton.analyticsKey
    property alias analyticsComponentID: textButton.analyticsComponentID

    property alias model: popupMenu.model
    property alias textRole: popupMenu.textRole
    property alias trContext: popupMenu.trContext
    property alias currentIndex: popupMenu.currentIndex
    property alias currentText: popupMenu.currentText
    property alias menuRounded: popupMenu.rounded
    property alias menuRoundedBottom: popupMenu.roundedBottom
    property alias menuItemHeight: popupMenu.menuItemHeight
    property alias menuItemMaxWidth: popupMenu.menuItemMaxWidth
    property alias menuFont: popupMenu.menuFont
    property alias menuHorizontalAlignment: popupMenu.menuHorizontalAlignment
    property alias menuBgColor: popupMenu.bgColor
    property alias menuBgHoverColor: popupMenu.bgHoverColor
    property alias menuBgImage: popupMenu.bgImage
    property alias menuFgColor: popupMenu.fgColor
    property alias menuFgHoverColor: popupMenu.fgHoverColor
    property alias hideItemCount: popupMenu.hideItemCount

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

    function menuAccessibleName() {
        var name = rootItem.Accessible.name
        var cut = name.indexOf(" -")
        return (cut >= 0 ? name.substring(0, cut) : name) + " - menu"
    }

    implicitWidth: Math.max(50, textButton.implicitWidth + 50)
    implicitHeight: qkstyle.style.defaultButtonHeight

    Component.onCompleted: {
        if (!window && typeof launcherWindow !== "undefined")
            window = launcherWindow
    }

    // Declared here, so it runs before a page's handler of the same choice.
    onActivated: {
        if (enableAnalyticsTracking && visible && analyticsFeatureName.length !== 0
                && typeof shell !== "undefined" && shell)
            shell.updateAnalyticsData(analyticsComponentID, analyticsKey, analyticsFeatureName, currentText)
    }

    QkStyles { id: qkstyle }

    ComboBoxButton {
        id: textButton
        objectName: "textButton"
        anchors.top: parent.top
        anchors.right: parent.right
        width: rootItem.width
        height: rootItem.height
        activeFocusOnTab: true
        iconImage: "qrc:/img/chevrondown-icon.png"
        hasShadow: false
        captionElide: Text.ElideRight
        selectedItemString: qsTranslate(rootItem.trContext, rootItem.currentText)

        Accessible.name: rootItem.Accessible.name
        Accessible.description: selectedItemString
        Accessible.role: Accessible.Button

        onButtonClicked: rootItem.openPopup(textButton)

        Keys.onEscapePressed: popupMenu.closeDropDown()
        Keys.onUpPressed: {
            if (rootItem.currentIndex > 0) {
                rootItem.currentIndex = rootItem.currentIndex - 1
                rootItem.activated(rootItem.currentIndex)
            }
        }
        Keys.onDownPressed: {
            if (rootItem.currentIndex < rootItem.entryCount() - 1) {
                rootItem.currentIndex = rootItem.currentIndex + 1
                rootItem.activated(rootItem.currentIndex)
            }
        }
    }

    PopupMenu {
        id: popupMenu
        entriesOnFirstOpen: true
        window: rootItem.window
        rounded: false
        accessibleName: rootItem.menuAccessibleName()
        onActivated: rootItem.activated(menuIndex)
    }
}
