import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Window 2.1
import QtGraphicalEffects 1.0
import QkQml 1.0

// A list menu in a frameless top-level window of its own, opened at a point
// of its owner window. It closes on a choice, on Escape and when it loses the
// activation, and a request that follows its own closing within 200 ms (the
// opener's click that took the activation away) does not reopen it.
Window {
    id: dropdown

    property var window
    property real windowDPI: (window && window.dpi) ? window.dpi : 1
    property real lastEvent: 0
    property real lastCloseTime: 0
    // A window takes no Accessible attachment; the menu inside carries the
    // name its user gives here.
    property string accessibleName: ""
    // The entries are made only once the menu first opens. For a choice row's
    // menu, which opens at its row's width: whoever asks menuItemMaxWidth
    // before opening needs them made from the start.
    property bool entriesOnFirstOpen: false
    property bool openedOnce: false

    property alias model: popupMenu.model
    property alias textRole: popupMenu.textRole
    property alias imageRole: popupMenu.imageRole
    property alias trContext: popupMenu.trContext
    property alias rounded: popupMenu.rounded
    property alias roundedBottom: popupMenu.roundedBottom
    property alias menuItemHeight: popupMenu.menuItemHeight
    property alias menuItemMaxWidth: popupMenu.menuItemMaxWidth
    property alias menuFont: popupMenu.menuFont
    property alias bgColor: popupMenu.bgColor
    property alias bgHoverColor: popupMenu.bgHoverColor
    property alias bgImage: popupMenu.bgImage
    property alias fgColor: popupMenu.fgColor
    property alias fgHoverColor: popupMenu.fgHoverColor
    property alias menuHorizontalAlignment: popupMenu.menuHorizontalAlignment
    property alias currentIndex: popupMenu.currentIndex
    property alias currentText: popupMenu.currentText
    property alias hideItemCount: popupMenu.hideItemCount

    signal activated(int menuIndex)

    function entryCount() {
        if (!model)
            return 0
        return model.count ? model.count : (model.length ? model.length : 0)
    }
    function entriesHeight() {
        return entryCount() * menuItemHeight * windowDPI
    }
    function heightCap() {
        return 150 * windowDPI
    }

    function popup(x, y, w) {
        var now = Date.now()
        if (now - lastCloseTime < 200)
            return
        // Made before the width below reads the widest entry.
        openedOnce = true
        dropdown.x = (window ? window.x : 0) + x
        dropdown.y = (window ? window.y : 0) + y
        dropdown.width = (w > 0 ? w : menuItemMaxWidth) * windowDPI
        dropdown.visible = !dropdown.visible
        if (dropdown.visible) {
            dropdown.requestActivate()
            // The menu takes the keyboard at its current entry.
            popupMenu.focusItem(popupMenu.currentIndex)
        }
    }

    function closeDropDown() {
        lastEvent = 0
        dropdown.close()
        if (window && typeof window.requestActivate === "function")
            window.requestActivate()
    }

    flags: Qt.FramelessWindowHint
    visible: false
    color: "transparent"
    height: model ? Math.min(entriesHeight(), heightCap()) : 0

    Component.onCompleted: {
        if (!window && typeof launcherWindow !== "undefined")
            window = launcherWindow
    }

    onVisibilityChanged: {
        if (visibility === Window.Hidden) {
            lastCloseTime = Date.now()
            return
        }
        var h = entriesHeight()
        var cap = heightCap()
        var ownerFull = window && typeof window.isFullScreenOrMaximized === "function" && window.isFullScreenOrMaximized()
        if (ownerFull)
            dropdown.height = (dropdown.y + h < window.height) ? h : cap
        else
            dropdown.height = h < cap ? h : cap
    }

    onActiveChanged: {
        var now = Date.now()
        if (lastEvent === 0) {
            lastEvent = now
            return
        }
        if (dropdown.activeFocusItem !== null)
            return
        // A deactivation this close to the last event is the window system
        // settling after the opening; only a later one means the user left.
        if (now - lastEvent < 100) {
            dropdown.requestActivate()
            lastEvent = now
        } else {
            closeDropDown()
        }
    }

    QkStyles { id: qkstyle }

    // Other processes see the menu as the shell windows are seen, and one of
    // them taking the foreground closes it like a click elsewhere would.
    ForeignWindowLink {
        id: nativeLink
        objectName: "nativeLink"
        window: dropdown
        onDeactivated: {
            if (dropdown.visible)
                dropdown.closeDropDown()
        }
    }

    DPIScale {
        id: uiRoot
        window: dropdown
        dpi: dropdown.windowDPI

        ListMenu {
            id: popupMenu
            objectName: "popupMenu"
            x: 0
            y: 0
            width: parent.width
            height: parent.height
            menuFont.pixelSize: qkstyle.style.defaultFontSize
            menuItemHeight: 32
            menuHorizontalAlignment: Text.AlignLeft
            hasShadow: false
            scrollViewHeight: height
            populated: !dropdown.entriesOnFirstOpen || dropdown.openedOnce || dropdown.visible
            fgColor: qkstyle.style.dropdownFgColor
            fgHoverColor: qkstyle.style.dropdownFgHoverColor
            bgColor: qkstyle.style.dropdownBgColor
            bgHoverColor: qkstyle.style.dropdownBgHoverColor
            bgImage: ""

            Accessible.ignored: !visible || opacity === 0
            Accessible.name: dropdown.accessibleName

            onMenuClicked: {
                dropdown.closeDropDown()
                dropdown.currentIndex = menuIndex
                dropdown.activated(menuIndex)
            }
            Keys.onEscapePressed: dropdown.closeDropDown()
        }
    }
}
