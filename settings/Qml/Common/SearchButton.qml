import QtQuick 2.3
import QtQuick.Controls 1.3

// Search field: a text box with a search icon at its right end. A search is
// asked for with Return in the field or with the icon, never by typing alone.
Item {
    id: rootItem

    property alias searchString: searchTextBox.text

    signal stringChanged(string newSearchString)

    width: parent ? parent.width : 0
    height: 30

    Rectangle {
        id: searchRect
        anchors.fill: parent
        color: "transparent"

        TextBox {
            id: searchTextBox
            objectName: "searchTextBox"
            anchors.left: parent.left
            width: searchRect.width - searchIcon.width
            height: searchRect.height
            textLeftMargin: 16
            activeFocusOnTab: true
            hint: qsTr("Search")
            Keys.onReturnPressed: rootItem.stringChanged(searchTextBox.text)

            Accessible.ignored: !visible || opacity === 0
            Accessible.name: rootItem.Accessible.name + " search text box"
        }

        SmallIconButton {
            id: searchIcon
            objectName: "searchIcon"
            width: 30
            height: 30
            anchors.right: parent.right
            icon: "qrc:/img/search-icon.png"
            iconWidth: 16
            iconHeight: 16
            bgColor: qkstyle.style.controlBgColor
            bgHoverColor: qkstyle.style.hoverColor
            tooltip: qsTr("Search an application.")
            onButtonClicked: rootItem.stringChanged(searchTextBox.text)

            Accessible.ignored: !visible || opacity === 0
            Accessible.name: rootItem.Accessible.name + " search button"
            Accessible.role: Accessible.Button
            Accessible.description: "search the applications for JX"
            Accessible.onPressAction: searchIcon.buttonClicked()
        }
    }
}
