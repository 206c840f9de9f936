import QtQuick 2.0
import QkQml 1.0

// The launcher's strip of application tabs, led by an optional Home tab. The
// tabs share the strip's width but never shrink below a minimum; past that the
// strip scrolls one tab per arrow step.
Item {
    id: rootItem

    readonly property int appCount: (typeof apps !== "undefined" && apps) ? apps.appCount : 0
    readonly property int minimumTileWidth: smallIcon ? 48 : qkstyle.style.tileWidth
    // With no application there is nothing to share; the minimum stands.
    property int tileWidth: appCount > 0 ? Math.max((width - (showHome ? 48 : 0) - (appCount - 1)) / appCount,
                                                    minimumTileWidth)
                                         : minimumTileWidth
    property int tileHeight: smallIcon ? smallIconHeight : qkstyle.style.tileHeight
    property int smallIconHeight: 48
    property bool showHome: false
    property bool smallIcon: false
    property int selectedApp: -1
    property string fgColor: qkstyle.style.qkThemeColor
    property string fgHoverColor: qkstyle.style.greenColor

    function updateAppList() {
        apps.UpdateAppList()
    }

    // The additional-settings entry is named by the product, not its title.
    function untranslatedLabel(entry) {
        return entry.id === QkApplicationWindow.ZvvSlim ? qkstyle.style.qkProductAdditionalName : entry.title
    }

    clip: false
    height: tileHeight

    QkStyles { id: qkstyle }

    HorizontalScrollPanel {
        id: panel
        objectName: "panel"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: rootItem.tileHeight
        bgColor: "transparent"
        arrowBgImage: rootItem.smallIcon ? qkstyle.style.brownGradient : qkstyle.style.silverGradient
        contentWidth: appRow.childrenRect.width - 4
        contentHeight: rootItem.tileHeight
        step: rootItem.tileWidth
        Accessible.name: "AppList scroll panel"

        Row {
            id: appRow
            objectName: "appRow"
            height: rootItem.tileHeight

            SquareButton {
                id: homeButton
                objectName: "homeButton"
                width: rootItem.showHome ? 48 : 0
                height: rootItem.tileHeight
                visible: rootItem.showHome
                buttonMargin: 48
                bgColor: "transparent"
                bgHoverColor: qkstyle.style.hoverColorAlt
                fgColor: qkstyle.style.textDarkColor
                fgHoverColor: qkstyle.style.textDarkColorHover
                rounded: false
                hasShadow: false
                caption: qsTr("HOME")
                captionFont.bold: false
                showCaption: false
                showCaptionOnRight: true
                icon: "qrc:/img/home-icon.png"
                iconColorOverlay: true
                iconSize: rootItem.smallIcon ? 24 : 64
                onButtonClicked: shell.goHome()

                Accessible.name: rootItem.Accessible.name + " - home"
                Accessible.role: Accessible.Button
                Accessible.description: rootItem.Accessible.name + " - go to home"
            }

            Image {
                objectName: "homeDivider"
                width: rootItem.showHome ? 1 : 0
                height: rootItem.tileHeight
                source: qkstyle.style.brownDivider
                fillMode: Image.Stretch
                visible: rootItem.showHome
            }

            Repeater {
                id: appGridView
                objectName: "appGridView"
                model: (typeof apps !== "undefined" && apps) ? apps.appList : []
                delegate: appListDelegate
            }
        }
    }

    Component {
        id: appListDelegate

        Item {
            objectName: "appTab" + index
            width: rootItem.tileWidth + 1
            height: rootItem.tileHeight

            SquareButton {
                id: appButton
                objectName: "appButton"
                readonly property bool selected: rootItem.selectedApp === modelData.id
                width: rootItem.tileWidth
                height: rootItem.tileHeight
                buttonMargin: 48
                focus: true
                bgColor: selected ? qkstyle.style.hoverColorAlt : "transparent"
                bgHoverColor: qkstyle.style.hoverColorAlt
                fgColor: selected ? qkstyle.style.appTabFgColor : qkstyle.style.textDarkColor
                fgHoverColor: qkstyle.style.textDarkColorHover
                bgImage: ""
                hasShadow: false
                rounded: false
                caption: modelData.id === QkApplicationWindow.ZvvSlim
                         ? qsTranslate("Style1", qkstyle.style.qkProductAdditionalName) : qsTr(modelData.title)
                captionFont.bold: false
                captionFontSize: qkstyle.style.mediumFontSize
                icon: modelData.image
                iconColorOverlay: true
                iconSize: rootItem.smallIcon ? 24 : 64
                showCaptionOnRight: rootItem.smallIcon
                onButtonClicked: modelData.ShowApplication()

                Accessible.name: rootItem.Accessible.name + " - " + rootItem.untranslatedLabel(modelData)
                                 + qkstyle.style.accessibleIdDelimiter + rootItem.untranslatedLabel(modelData)
                Accessible.role: Accessible.Button
                Accessible.description: rootItem.Accessible.name + " - go to " + caption
            }

            Image {
                objectName: "tabDivider"
                width: 1
                height: rootItem.tileHeight
                x: appButton.width
                source: rootItem.smallIcon ? qkstyle.style.brownDivider : qkstyle.style.silverDivider
                fillMode: Image.Stretch
                visible: index < rootItem.appCount - 1
            }
        }
    }
}
