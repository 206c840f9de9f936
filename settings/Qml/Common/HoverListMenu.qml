import QtQuick 2.3
import QtGraphicalEffects 1.0

// A square button that turns into a list menu of the same size while the
// mouse is over it or while it holds the keyboard focus.
FocusScope {
    id: rootItem

    property bool isMouseHover: false
    property string caption
    property string icon
    property string bgColor
    property string bgHoverColor
    property string fgColor
    property string fgHoverColor

    property alias rounded: bgRect.rounded
    property alias showCaption: sqrButton.showCaption
    property alias captionElide: sqrButton.captionElide
    property alias iconColorOverlay: sqrButton.iconColorOverlay
    property alias model: listMenu.model
    property alias textRole: listMenu.textRole
    property alias menuFont: listMenu.menuFont
    property alias menuCheckable: listMenu.menuCheckable
    property alias exclusiveGroup: listMenu.exclusiveGroup

    signal menuClicked(int menuIndex)

    activeFocusOnTab: true

    RoundedPanel {
        id: bgRect
        anchors.fill: parent
        hasShadow: false

        MouseArea {
            id: mouseArea
            anchors.fill: parent
            hoverEnabled: true
            onContainsMouseChanged: rootItem.isMouseHover = containsMouse

            SquareButton {
                id: sqrButton
                objectName: "sqrButton"
                anchors.fill: parent
                visible: !rootItem.activeFocus
                enabled: false
                bgColor: rootItem.bgColor
                bgHoverColor: rootItem.bgHoverColor
                fgColor: rootItem.fgColor
                fgHoverColor: rootItem.fgHoverColor
                caption: rootItem.caption
                icon: rootItem.icon
                rounded: false
                hasShadow: false
            }

            ListMenu {
                id: listMenu
                objectName: "listMenu"
                anchors.fill: parent
                visible: rootItem.activeFocus
                activeFocusOnTab: rootItem.activeFocusOnTab
                focus: true
                rounded: false
                hasShadow: false
                bgColor: rootItem.bgColor
                bgHoverColor: rootItem.bgHoverColor
                fgColor: rootItem.fgColor
                fgHoverColor: rootItem.fgHoverColor
                menuItemHeight: model ? height / (model.count ? model.count : model.length) : 0
                onMenuClicked: rootItem.menuClicked(menuIndex)

                Accessible.ignored: !visible || opacity === 0
                Accessible.name: rootItem.Accessible.name
            }
        }

        states: State {
            name: "mouse-over"
            when: mouseArea.containsMouse
            PropertyChanges { target: sqrButton; visible: false }
            PropertyChanges { target: listMenu; visible: true }
        }
    }
}
