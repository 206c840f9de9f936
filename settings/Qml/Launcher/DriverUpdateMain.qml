import QtQuick 2.3
import QkQml 1.0

// The driver update page where the maker's installer is at hand: express or
// custom upgrade of a release, or its release notes.
DriverUpdatePage {
    id: rootItem

    property string expressUpdateButtonText: "Express Upgrade"
    property string customUpgradeButtonText: "Custom Upgrade"
    property int typeOfUpdate: 0

    menuEntries: [expressUpdateButtonText, customUpgradeButtonText, releaseNotesButtonText]
    confirmText: qsTr("Are you sure you want to exit Qvx %1 and launch the Installer?")
                 .arg(qsTranslate("QkStyles", qkstyle.style.qkProductName))
    drivesBusyStatus: true

    onMenuChosen: {
        if (menuIndex === 0) {
            typeOfUpdate = 0
            dialogBox.showDialog()
        } else if (menuIndex === 1) {
            typeOfUpdate = 1
            dialogBox.showDialog()
        } else if (menuIndex === 2) {
            openReleaseNotes()
        }
    }

    onProceedChosen: {
        header.text = qsTr("Detecting and launching the Installer")
        driverUpdate.updateSelectedDriverType(releaseIndex, typeOfUpdate)
        launcherWindow.onStartShowingBusyStatus()
    }
}
