import QtQuick 2.3
import QtQuick.Controls 1.2
import QkQml 1.0
import "../Common"
import "../Common/Animation"
import "../Common/WebLink.js" as WebLink

// The driver page on machines where a Gaming and a Professional driver can
// both be installed: the active mode and version, a switch to another
// installed driver, the catalogue check, and installing a new driver with or
// without a mode switch. A third Gaming driver asks which of the two
// installed ones to remove first.
//
// The driver chosen for the pending action is kept by identity: the model
// rebuilds its lists on every answer, and by the time the user confirms an
// index could name another driver. Proceed acts on the chosen driver wherever
// it now stands, and on nothing when it is gone.
Item {
    id: rootItem

    property string defaultText: qsTr("Your Valtor Software is up to date.")
    property string searchButtonText: qsTr("Check for Drivers")
    property string updateTextHead: qsTr("New Valtor Software drivers are available.")
    property var driverMenuList: [QT_TRANSLATE_NOOP("DriverUpdate", "Install and Switch Mode"),
                                  QT_TRANSLATE_NOOP("DriverUpdate", "Install"),
                                  QT_TRANSLATE_NOOP("DriverUpdate", "Release Notes")]
    property int modeButtonIndex: -1
    property int modeButtonMenuIndex: -1
    property int unInstallMenuIndex: -1
    property int typeOfMode: -1
    property int typeOfUpdate: 0

    // The identities behind the three indices above.
    property string chosenSwitchEntry: ""
    property string chosenVersion: ""
    property string chosenKind: ""
    property string chosenUninstallEntry: ""

    function listOf(value) { return value ? value : [] }

    // Where the chosen new driver now stands in the model's list; -1 when gone.
    function chosenDriverIndex() {
        var list = listOf(driverUpdate.availableDriversList)
        for (var i = 0; i < list.length; ++i) {
            if (list[i] && list[i].actualVersionNumber === chosenVersion && list[i].buildName === chosenKind)
                return i
        }
        return -1
    }

    function openMenuBelow(button) {
        var p = button.mapToItem(null, 0, button.height)
        hrqModeMenu.popup(p.x, p.y, Math.max(button.width, hrqModeMenu.menuItemMaxWidth))
    }

    function setUpInstallDialog(question, driver) {
        if (driverUpdate.unInstallSupport && driver.buildName === "Valtor") {
            switchDialogBox.dialogText = qsTr("To install the latest Gaming driver (%1), please select and click proceed to uninstall the existing Gaming driver.\n\n Note: At any point of time only two Gaming drivers can exist on the system.")
                .arg(driver.versionNumberToDisplay)
            switchDialogBox.showRadioButtons = true
            switchDialogBox.chekedOnRadioButton1 = false
            switchDialogBox.chekedOnRadioButton2 = false
            switchDialogBox.dialogButton1Text = qsTr("")
            switchDialogBox.dialogRadioButton1Text = qsTr(hrqModeMenu.getModelText(0))
            switchDialogBox.dialogRadioButton2Text = qsTr(hrqModeMenu.getModelText(1))
        } else {
            switchDialogBox.dialogText = question.arg(driver.versionNumberToDisplay)
            switchDialogBox.showRadioButtons = false
            switchDialogBox.dialogButton1Text = qsTr("Proceed")
        }
    }

    function chooseUninstall(index) {
        unInstallMenuIndex = index
        chosenUninstallEntry = hrqModeMenu.getModelText(index)
        switchDialogBox.dialogButton1Text = qsTr("Proceed")
    }

    // The uninstall choice where it now stands: -1 for none, null when the
    // chosen driver is gone.
    function uninstallIndexNow() {
        if (unInstallMenuIndex === -1)
            return -1
        var index = listOf(driverUpdate.GetUninstallModeDrivers()).indexOf(chosenUninstallEntry)
        return index < 0 ? null : index
    }

    function proceed() {
        if (typeOfMode === 1) {
            var target = listOf(driverUpdate.GetSwitchModeDrivers()).indexOf(chosenSwitchEntry)
            if (target < 0)
                return
            modeButtonMenuIndex = target
            driverText.text = qsTr("launching the Installer for driver switching")
            driverUpdate.switchDriver(modeButtonMenuIndex, typeOfUpdate)
        } else if (typeOfMode === 2 || typeOfMode === 3) {
            var driver = chosenDriverIndex()
            var uninstall = uninstallIndexNow()
            if (driver < 0 || uninstall === null)
                return
            modeButtonMenuIndex = driver
            unInstallMenuIndex = uninstall
            if (typeOfMode === 2) {
                driverText.text = qsTr("launching the Installer for switching and install driver")
                driverUpdate.switchAndInstallDriver(modeButtonMenuIndex, typeOfUpdate, unInstallMenuIndex)
            } else {
                driverText.text = qsTr("launching the Installer for driver installation")
                driverUpdate.installDriver(modeButtonMenuIndex, typeOfUpdate, unInstallMenuIndex)
            }
        } else {
            return
        }
        launcherWindow.onStartShowingBusyStatus()
    }

    opacity: enabled ? 1 : 0
    Behavior on opacity { QuickNumberAnimation {} }
    onOpacityChanged: {
        if (opacity === 1) {
            visible = true
            switchDialogBox.hideDialog()
        } else {
            visible = false
        }
    }
    Component.onCompleted: visible = opacity === 1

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
                width: parent.width
                spacing: 0

                ComboBoxButton {
                    id: currentDriverMode
                    objectName: "currentDriverMode"
                    width: flowControl.columnWidth
                    caption: driverUpdate.isGamingMode ? qsTr("Gaming Mode") : qsTr("Professional Mode")
                    selectedItemString: driverUpdate.currentVersionToDisplay
                    tooltip: caption + "\n" + driverUpdate.actualCurrentVersion
                    bgHoverColor: bgColor
                    Accessible.role: Accessible.StaticText
                    Accessible.description: driverUpdate.currentVersionToDisplay
                    Accessible.name: caption + qkstyle.style.accessibleIdDelimiter + Accessible.description
                    Accessible.ignored: !visible || opacity == 0
                }

                ComboBoxButton {
                    id: modeDriverButton
                    objectName: "modeDriverButton"
                    width: flowControl.columnWidth
                    enabled: driverUpdate.switchEnabled
                    caption: qsTr("Switch Driver Mode")
                    selectedItemString: ""
                    captionWrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    captionMaxLineCount: 2
                    captionElide: Text.ElideRight
                    iconImage: "qrc:/img/chevrondown-icon.png"
                    tooltip: caption
                    Accessible.name: caption + " button"
                    Accessible.role: Accessible.Button
                    Accessible.onPressAction: buttonClicked()
                    Accessible.ignored: !visible || opacity == 0
                    onButtonClicked: {
                        rootItem.modeButtonIndex = 1
                        rootItem.openMenuBelow(modeDriverButton)
                    }
                }

                ComboBoxButton {
                    id: searchButtonID
                    objectName: "searchButton"
                    width: flowControl.columnWidth
                    caption: rootItem.searchButtonText
                    iconImage: "qrc:/img/reset-icon.png"
                    Accessible.name: "driver check button"
                    Accessible.description: "check for driver update"
                    Accessible.role: Accessible.Button
                    Accessible.onPressAction: buttonClicked()
                    Accessible.ignored: !visible || opacity == 0
                    onButtonClicked: {
                        driverText.text = qsTr("Checking for Drivers...")
                        busyIndication.visible = true
                        busyIndication.running = true
                        driverUpdate.checkForDrivers()
                    }
                }
            }

            FlexibleColumnFlow {
                id: flowDriverControl
                objectName: "flowDriverControl"
                property int currentItemIndex: -1
                width: parent.width
                spacing: 0

                Repeater {
                    id: itemRepeater
                    objectName: "itemRepeater"
                    model: driverUpdate.availableDriversList

                    ComboBoxButton {
                        id: newDriverButton
                        objectName: "newDriverButton" + index
                        width: flowControl.columnWidth
                        caption: model.modelData.versionNumberToDisplay
                        selectedItemString: ""
                        captionWrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        captionMaxLineCount: 2
                        captionElide: Text.ElideRight
                        iconImage: "qrc:/img/chevrondown-icon.png"
                        tooltip: caption + "\n" + model.modelData.actualVersionNumber
                        Accessible.name: "new " + model.modelData.versionNumberToDisplay + " driver button"
                        Accessible.role: Accessible.Button
                        Accessible.onPressAction: buttonClicked()
                        Accessible.ignored: !visible || opacity == 0
                        onButtonClicked: {
                            flowDriverControl.currentItemIndex = index
                            rootItem.chosenVersion = model.modelData.actualVersionNumber
                            rootItem.chosenKind = model.modelData.buildName
                            rootItem.modeButtonIndex = 2
                            rootItem.openMenuBelow(newDriverButton)
                        }
                    }
                }
            }
        }
    }

    PopupMenu {
        id: hrqModeMenu
        objectName: "hrqModeMenu"
        model: rootItem.modeButtonIndex === 1 ? driverUpdate.GetSwitchModeDrivers()
                                              : (rootItem.modeButtonIndex === 2 ? rootItem.driverMenuList : undefined)
        trContext: "DriverUpdate"
        accessibleName: "DriverUpdate - menu"

        // The text of an entry of the uninstall list.
        function getModelText(index) {
            var list = driverUpdate.GetUninstallModeDrivers()
            if (!list || list.length === 0)
                return ""
            var get = typeof list.get === "function" ? function(i) { return list.get(i) } : function(i) { return list[i] }
            var entry = get(index)
            if (!entry)
                return ""
            var result = textRole ? entry[textRole] : entry
            return result === undefined ? "" : result
        }

        onActivated: {
            if (rootItem.modeButtonIndex === 1) {
                rootItem.modeButtonMenuIndex = menuIndex
                rootItem.chosenSwitchEntry = rootItem.listOf(driverUpdate.GetSwitchModeDrivers())[menuIndex] || ""
                rootItem.typeOfMode = 1
                switchDialogBox.dialogText = qsTr("Are you sure you want to switch to the %1 ?").arg(hrqModeMenu.currentText)
                switchDialogBox.showRadioButtons = false
                switchDialogBox.dialogButton1Text = qsTr("Proceed")
                switchDialogBox.showDialog()
            } else if (rootItem.modeButtonIndex === 2) {
                var driver = rootItem.listOf(driverUpdate.availableDriversList)[flowDriverControl.currentItemIndex]
                if (!driver)
                    return
                if (menuIndex === 0 || menuIndex === 1) {
                    rootItem.modeButtonMenuIndex = flowDriverControl.currentItemIndex
                    rootItem.typeOfMode = menuIndex === 0 ? 2 : 3
                    rootItem.unInstallMenuIndex = -1
                    rootItem.chosenUninstallEntry = ""
                    rootItem.setUpInstallDialog(menuIndex === 0 ? qsTr("Are you sure you want to install and switch to the %1 ?")
                                                                : qsTr("Are you sure you want to install the %1 ?"), driver)
                    switchDialogBox.showDialog()
                } else if (menuIndex === 2) {
                    WebLink.open(driver.releaseNote)
                }
            }
        }
    }

    DialogBox {
        id: switchDialogBox
        objectName: "switchDialogBox"
        background: pageArea
        dialogText: qsTr("Are you sure you want to uninstall driver? Please select a driver to proceed for uninstallation.")
        dialogButton1Text: qsTr("Proceed")
        accesibleID1: "Proceed"
        dialogButton1Icon: "qrc:/img/check-icon.png"
        dialogButton2Text: qsTr("Cancel")
        accesibleID2: "Cancel"
        dialogButton2Icon: "qrc:/img/exit-icon.png"
        Accessible.name: "Driver update dialog"
        Accessible.ignored: !visible || opacity == 0
        onDialogButton1Clicked: rootItem.proceed()
        onDialogRadioButton1Clicked: rootItem.chooseUninstall(0)
        onDialogRadioButton2Clicked: rootItem.chooseUninstall(1)
    }

    Connections {
        target: driverUpdate
        function onIsDriverAvailable() {
            busyIndication.visible = false
            launcherWindow.onStopShowingBusyStatus()
            driverText.text = driverUpdate.DriverAvailable ? rootItem.updateTextHead : rootItem.defaultText
        }
        // A rebuilt list without the driver of an open install question
        // leaves nothing to confirm.
        function onAvailableDriversListChanged() {
            if (switchDialogBox.visible && (rootItem.typeOfMode === 2 || rootItem.typeOfMode === 3)
                    && rootItem.chosenDriverIndex() < 0)
                switchDialogBox.hideDialog()
        }
        function onIsError() {
            busyIndication.visible = false
            busyIndication.running = false
            launcherWindow.onStopShowingBusyStatus()
            driverText.text = driverUpdate.Error
        }
    }
}
