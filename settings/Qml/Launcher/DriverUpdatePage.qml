import QtQuick 2.3
import QtQuick.Controls 1.2
import QkQml 1.0
import "../Common"
import "../Common/Animation"
import "../Common/WebLink.js" as WebLink

// The structure both driver update pages share: the header, the installed
// version, one button per release of the last check with its menu, the check
// button and the confirmation before an installer starts. The two pages give
// their texts, menu entries and what each entry does.
Item {
    id: updatePage

    property string defaultText: qsTr("Your Valtor Software is up to date.")
    property string searchButtonText: qsTr("Check for Updates")
    property string releaseNotesButtonText: "Release Notes"
    property string updateTextHead: qsTr("New Valtor Software updates are available.")
    property string checkingForUpdate: qsTr("Checking for Updates...")

    // Set by each page.
    property var menuEntries: []
    property string releaseCaption: ""
    property bool showReleaseKind: false
    property string confirmText: ""
    // The main page drives the window's busy-status overlay as well.
    property bool drivesBusyStatus: false

    // The release the user chose, by identity: the model rebuilds its list on
    // every answer, so an index alone could name another release by the time
    // the user confirms.
    property string chosenVersion: ""
    property string chosenKind: ""

    property alias header: driverText
    property alias releaseButtons: itemRepeater
    property alias busyIndication: busyIndication
    property alias flowControl: flowControl
    property alias driverUpdateMenu: driverUpdateMenu
    property alias dialogBox: dialogBox

    signal menuChosen(int menuIndex)
    signal proceedChosen(int releaseIndex)

    // Where the chosen release now stands in the model's list; -1 when it is gone.
    function chosenReleaseIndex() {
        var list = driverUpdate.buildDetailsList
        if (!list)
            return -1
        for (var i = 0; i < list.length; ++i) {
            if (list[i] && list[i].actualVersionNumber === chosenVersion && list[i].buildName === chosenKind)
                return i
        }
        return -1
    }

    function openReleaseNotes() {
        var index = chosenReleaseIndex()
        if (index < 0)
            return
        WebLink.open(driverUpdate.buildDetailsList[index].releaseNote)
    }

    function startCheck() {
        driverText.text = checkingForUpdate
        busyIndication.visible = true
        busyIndication.running = true
        driverUpdate.checkForUpdate()
    }

    opacity: enabled ? 1 : 0
    Behavior on opacity { QuickNumberAnimation {} }
    // Seen once the fade-in ends, gone at the first step of a fade-out.
    visible: opacity === 1

    Accessible.name: "Driver update page"
    Accessible.role: Accessible.Border
    Accessible.ignored: !visible || opacity == 0

    QkStyles { id: qkstyle }

    BusyIndicator {
        id: busyIndication
        objectName: "busyIndication"
        anchors.centerIn: parent
        visible: false
    }

    Item {
        id: pageArea
        objectName: "pageArea"
        anchors.fill: parent

        QkText {
            id: driverText
            objectName: "driverText"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            height: 48
            text: ""
            font.bold: false
            font.pixelSize: qkstyle.style.defaultFontSize
            verticalAlignment: Text.AlignVCenter
            color: qkstyle.style.appDescriptionColor
            Accessible.role: Accessible.StaticText
            Accessible.description: text
            Accessible.name: "Driver update Header Text" + qkstyle.style.accessibleIdDelimiter + Accessible.description
            Accessible.ignored: !visible || opacity == 0
        }

        Column {
            anchors.top: driverText.bottom
            width: pageArea.width

            FlexibleColumnFlow {
                id: flowControl
                objectName: "flowControl"
                property int currentItemIndex: -1
                width: parent.width
                spacing: 0

                ComboBoxButton {
                    id: currentDriverButton
                    objectName: "currentDriverButton"
                    caption: qsTr("Currently Installed")
                    selectedItemString: driverUpdate.currentVersionToDisplay
                    tooltip: caption + "\n" + driverUpdate.actualCurrentVersion
                    bgHoverColor: bgColor
                    width: flowControl.columnWidth
                    Accessible.role: Accessible.StaticText
                    Accessible.description: driverUpdate.currentVersionToDisplay
                    Accessible.name: "driver update current version" + qkstyle.style.accessibleIdDelimiter
                                     + Accessible.description
                    Accessible.ignored: !visible || opacity == 0
                }

                Repeater {
                    id: itemRepeater
                    objectName: "itemRepeater"
                    model: driverUpdate.buildDetailsList

                    ComboBoxButton {
                        id: newDriverButton
                        objectName: "newDriverButton" + index
                        caption: updatePage.releaseCaption === "" ? qsTr("New ") + model.modelData.buildName
                                                                  : updatePage.releaseCaption
                        selectedItemString: updatePage.showReleaseKind
                                            ? model.modelData.versionNumberToDisplay + " (" + model.modelData.buildName + ")"
                                            : model.modelData.versionNumberToDisplay
                        captionWrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        captionMaxLineCount: 2
                        captionElide: Text.ElideRight
                        iconImage: "qrc:/img/chevrondown-icon.png"
                        tooltip: caption + "\n" + model.modelData.actualVersionNumber
                        width: flowControl.columnWidth
                        Accessible.name: "new " + model.modelData.buildName + " driver button"
                        Accessible.role: Accessible.Button
                        Accessible.onPressAction: newDriverButton.buttonClicked()
                        Accessible.ignored: !visible || opacity == 0

                        onButtonClicked: {
                            flowControl.currentItemIndex = index
                            updatePage.chosenVersion = model.modelData.actualVersionNumber
                            updatePage.chosenKind = model.modelData.buildName
                            var p = newDriverButton.mapToItem(null, newDriverButton.width - driverUpdateMenu.menuItemMaxWidth,
                                                              newDriverButton.height)
                            driverUpdateMenu.popup(p.x, p.y, 0)
                        }
                    }
                }

                ComboBoxButton {
                    id: searchButtonID
                    objectName: "searchButton"
                    caption: updatePage.searchButtonText
                    width: flowControl.columnWidth
                    iconImage: "qrc:/img/reset-icon.png"
                    Accessible.name: "driver check button"
                    Accessible.description: "check for driver update"
                    Accessible.role: Accessible.Button
                    Accessible.onPressAction: searchButtonID.buttonClicked()
                    Accessible.ignored: !visible || opacity == 0
                    onButtonClicked: updatePage.startCheck()
                }
            }
        }
    }

    PopupMenu {
        id: driverUpdateMenu
        objectName: "driverUpdateMenu"
        model: updatePage.menuEntries
        trContext: "DriverUpdate"
        accessibleName: "new driver menu"
        onActivated: updatePage.menuChosen(menuIndex)
    }

    DialogBox {
        id: dialogBox
        objectName: "dialogBox"
        background: pageArea
        dialogText: updatePage.confirmText
        dialogButton1Text: qsTr("Proceed")
        accesibleID1: "Proceed"
        dialogButton1Icon: "qrc:/img/check-icon.png"
        dialogButton2Text: qsTr("Cancel")
        accesibleID2: "Cancel"
        dialogButton2Icon: "qrc:/img/exit-icon.png"
        Accessible.name: "Driver update dialog"
        Accessible.ignored: !visible || opacity == 0

        // Installs only the release the user chose, wherever it now stands.
        onDialogButton1Clicked: {
            var index = updatePage.chosenReleaseIndex()
            if (index < 0)
                return
            flowControl.currentItemIndex = index
            updatePage.proceedChosen(index)
        }
    }

    Connections {
        target: driverUpdate
        function onIsUpdateAvailable(available) {
            busyIndication.visible = false
            if (updatePage.drivesBusyStatus)
                launcherWindow.onStopShowingBusyStatus()
            driverText.text = driverUpdate.UpdateAvailable ? updatePage.updateTextHead : updatePage.defaultText
        }
        function onIsError(text) {
            busyIndication.visible = false
            if (updatePage.drivesBusyStatus) {
                busyIndication.running = false
                launcherWindow.onStopShowingBusyStatus()
            }
            driverText.text = driverUpdate.Error
        }
        // A rebuilt list without the chosen release: the confirmation closes
        // and nothing is installed.
        function onBuildDetailsListChanged() {
            if (dialogBox.visible && updatePage.chosenReleaseIndex() < 0)
                dialogBox.hideDialog()
        }
    }
}
