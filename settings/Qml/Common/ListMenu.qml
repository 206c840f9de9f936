import QtQuick 2.3
import QtQuick.Controls 1.3

// A vertical menu of text buttons built from a model (strings, objects with a
// text member, or an object with get() and count). Up and Down move the focus
// between the items and wrap at both ends.
Item {
    id: rootItem

    property var model
    property string textRole: ""
    property string imageRole: ""
    property string trContext: ""
    property string bgColor
    property string bgHoverColor
    property string fgColor
    property string fgHoverColor
    property string bgImage
    property int menuItemHeight: 0
    property int menuItemMaxWidth: 0
    property font menuFont
    property int menuCount: model ? (model.count ? model.count : (model.length ? model.length : 0)) : 0
    property int menuHorizontalAlignment: 0
    property bool menuCheckable: false
    property ExclusiveGroup exclusiveGroup
    property string currentText: ""
    property int currentIndex: 0
    property bool modelIsArray: false
    property int hideItemCount: 0

    property alias hasShadow: bgRect.hasShadow
    property alias rounded: bgRect.rounded
    property alias roundedBottom: bgRect.roundedBottom
    property real scrollViewHeight: bgRect.height
    // Whether the entries and their scroll view exist. A menu in a closed
    // window of its own may leave them out until it first opens: a page
    // holds many closed choice rows, and these are most of a menu's making.
    property bool populated: true

    signal menuClicked(int menuIndex)

    function modelEntry(index) {
        if (!model)
            return undefined
        return (typeof model.get === "function") ? model.get(index) : model[index]
    }

    function modelMember(index, role) {
        var entry = modelEntry(index)
        if (!entry)
            return ""
        var value = role !== "" ? entry[role] : entry
        return value === undefined ? "" : value
    }

    function getModelText(index) {
        return modelMember(index, textRole)
    }

    function getModelImage(index) {
        return modelMember(index, imageRole)
    }

    // The loader's item is its child from the start of its making, while
    // `item` is set only once the entries are complete: the entries' own
    // completion handlers already look their neighbours up.
    function entriesRepeater() {
        return entriesLoader.children.length > 0 ? entriesLoader.children[0].repeater : null
    }

    function itemButton(index) {
        var repeater = entriesRepeater()
        var item = repeater ? repeater.itemAt(index) : null
        return item ? item.button : null
    }

    function checkCurrentItem() {
        var button = itemButton(currentIndex)
        if (menuCheckable && button)
            button.checked = true
    }

    // Lists have a length; a model that only offers count and get() wraps at
    // its count.
    function lastIndex() {
        return (model && model.length !== undefined) ? model.length - 1 : menuCount - 1
    }

    function focusItem(index) {
        var button = itemButton(index)
        if (button)
            button.forceActiveFocus()
    }

    onCurrentIndexChanged: {
        // A user's binding holds only until the first change.
        currentIndex = currentIndex
        currentText = getModelText(currentIndex)
        checkCurrentItem()
    }

    // Without entries, no repeater follows the model's changes.
    onModelChanged: {
        if (!populated)
            currentText = getModelText(currentIndex)
    }
    onMenuCountChanged: {
        if (!populated)
            currentText = getModelText(currentIndex)
    }

    QkStyles { id: qkstyle }

    RoundedPanel {
        id: bgRect
        objectName: "bgRect"
        width: parent.width
        height: rootItem.menuItemHeight > 0 ? rootItem.menuItemHeight * (rootItem.menuCount - rootItem.hideItemCount)
                                            : parent.height
        rounded: false
        hasShadow: false
        shadowOpapcity: 0.5

        Rectangle {
            anchors.fill: parent
            color: rootItem.bgColor
        }

        Image {
            anchors.fill: parent
            source: rootItem.bgImage
            fillMode: Image.Stretch
        }

        Loader {
            id: entriesLoader
            width: parent.width
            height: rootItem.scrollViewHeight
            active: rootItem.populated
            sourceComponent: ScrollView {
                objectName: "scrollView"
                property string handleColor: qkstyle.style.darkColor
                property alias repeater: menuRepeater
                style: qkstyle.style.scrollviewstyle
                activeFocusOnTab: false
                flickableItem.interactive: true
                flickableItem.boundsBehavior: Flickable.StopAtBounds
                horizontalScrollBarPolicy: Qt.ScrollBarAlwaysOff

                Column {
                    id: menuColumn
                    width: bgRect.width

                    Repeater {
                        id: menuRepeater
                        objectName: "menuRepeater"
                        model: rootItem.model
                        delegate: menuItemDelegate
                        onItemAdded: {
                            rootItem.currentText = rootItem.getModelText(rootItem.currentIndex)
                            rootItem.checkCurrentItem()
                        }
                        onItemRemoved: {
                            rootItem.currentText = rootItem.getModelText(rootItem.currentIndex)
                            rootItem.checkCurrentItem()
                        }
                    }
                }
            }
        }
    }

    Component {
        id: menuItemDelegate

        Item {
            id: menuItem
            property alias button: textButton
            width: bgRect.width
            visible: index >= rootItem.hideItemCount
            height: !visible ? 0 : (rootItem.menuItemHeight > 0 ? rootItem.menuItemHeight
                                                               : bgRect.height / rootItem.menuCount)

            TextButton {
                id: textButton
                objectName: "menuItem" + index
                width: parent.width
                height: parent.height
                anchors.right: parent.right
                visible: index >= rootItem.hideItemCount
                activeFocusOnTab: true
                bgColor: rootItem.bgColor
                bgHoverColor: rootItem.bgHoverColor
                fgColor: rootItem.fgColor
                fgHoverColor: rootItem.fgHoverColor
                focusColor: fgColor
                bgImage: ""
                hasBorder: false
                rounded: false
                hasShadow: false
                caption: qsTranslate(rootItem.trContext, rootItem.getModelText(index))
                captionFont: rootItem.menuFont
                captionElide: Text.ElideRight
                captionHorizontalAlignment: rootItem.menuHorizontalAlignment
                isCheckButton: rootItem.menuCheckable
                exclusiveGroup: rootItem.exclusiveGroup

                Accessible.ignored: !visible || opacity === 0
                Accessible.name: rootItem.Accessible.name + " - " + rootItem.getModelText(index)
                Accessible.role: Accessible.Button

                onButtonClicked: {
                    rootItem.currentIndex = index
                    rootItem.currentText = caption
                    rootItem.menuClicked(index)
                }

                Keys.onUpPressed: rootItem.focusItem(index === 0 ? rootItem.lastIndex() : index - 1)
                Keys.onDownPressed: rootItem.focusItem(index === rootItem.lastIndex() ? 0 : index + 1)

                Component.onCompleted: {
                    if (implicitWidth > rootItem.menuItemMaxWidth)
                        rootItem.menuItemMaxWidth = implicitWidth
                    // A hidden menu (the hover menu's collapsed face) must not
                    // take the focus from the page at creation.
                    if (index > 0 && rootItem.visible)
                        rootItem.focusItem(0)
                }
            }

            Image {
                objectName: "tickIcon" + index
                width: 16
                height: 16
                source: "qrc:/img/check-icon-black.png"
                anchors.right: parent.right
                anchors.rightMargin: 5
                anchors.verticalCenter: parent.verticalCenter
                visible: rootItem.imageRole !== "" ? !!rootItem.getModelImage(index) : false
            }
        }
    }
}
