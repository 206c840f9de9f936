import QtQuick 2.3
import QkQml 1.0

// The driver update page without the maker's installer: release notes, or the
// install manager's download of the release.
DriverUpdatePage {
    property string updateButtonText: "Update Now"

    menuEntries: [releaseNotesButtonText, updateButtonText]
    releaseCaption: qsTr("New")
    showReleaseKind: true
    confirmText: qsTr("Are you sure you want to exit Qvx %1 and launch Installer?")
                 .arg(qsTranslate("QkStyles", qkstyle.style.qkProductName))

    onMenuChosen: {
        if (menuIndex === 0)
            openReleaseNotes()
        else if (menuIndex === 1)
            dialogBox.showDialog()
    }

    onProceedChosen: driverUpdate.updateDriver(releaseIndex)
}
