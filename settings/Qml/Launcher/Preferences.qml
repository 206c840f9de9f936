import QtQuick 2.3
import QtQuick.Controls 1.2
import QkQml 1.0
import "../Common"
import "../Common/Animation"
import "../Common/WebLink.js" as WebLink

// The application-wide preferences: a flow of setting rows under a header
// line, each reading its state from the launcher model and sending its
// change back to it, and the page's dialogs (leaving the user-experience
// programme, restoring factory defaults, about, changing the language).
// Toggle rows never set their own state: they show the new one when the
// model announces it.
Item {
    opacity: enabled ? 1 : 0
    Behavior on opacity { QuickNumberAnimation {} }
    onOpacityChanged: visible = opacity !== 0
    Component.onCompleted: visible = opacity !== 0
    // Another panel page closes the dialogs that would be stale there; the
    // programme's question and answer stay until the user closes them.
    onEnabledChanged: {
        aboutDialogBox.hideDialog()
        restoreFactoryDialogBox.hideDialog()
        restoreFactoryDialogBoxWithRestart.hideDialog()
        languageChangeDialogBox.hideDialog()
    }

    Accessible.name: "Preferance page"
    Accessible.role: Accessible.Border
    Accessible.ignored: !visible || opacity == 0

    QkStyles { id: qkstyle }

    function restoreFactoryDefaults() {
        if (shell.IsSystemRebootRequired())
            restoreFactoryDialogBoxWithRestart.showDialog()
        else
            restoreFactoryDialogBox.showDialog()
        shell.updateAnalyticsData(QkApplicationItem.Preference, "", "Restore Factory Defaults", "1")
    }

    function restartText() {
        return qsTr("You must restart ") + qsTranslate("QkStyles", qkstyle.style.qkProductName)
                + qsTr(" now to restore factory default settings. Do you want to restart now?")
    }

    function aboutText() {
        var text = qsTranslate("QkStyles", qkstyle.style.qkProductName) + "\n\n"
        text += qsTr("Version %1\n").arg(shell.qkorbVersion)
        text += shell.brandingVersion !== "" ? shell.brandingVersion + "\n" : "\n"
        text += qsTr("Copyright (c) 2026 Qvx Corporation.\n")
        text += qsTr("All rights reserved.")
        if (shell.IsDvrInstalled())
            text += "\n\n" + qsTr("This software uses libraries from the FFmpeg project under the LGPLv2.1")
        return text
    }

    Rectangle {
        id: prefPanel
        objectName: "prefPanel"
        anchors.fill: parent
        color: "transparent"
        opacity: enabled ? 1 : 0
        Behavior on opacity { QuickNumberAnimation {} }

        Column {
            width: prefPanel.width

            QkText {
                id: prefText
                objectName: "prefText"
                x: 16
                width: parent.width - 32
                height: 48
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
                font.pixelSize: qkstyle.style.defaultFontSize
                color: qkstyle.style.appDescriptionColor
                text: qsTr("Configure additional features for %1.").arg(qsTranslate("QkStyles", qkstyle.style.qkProductName))
            }

            FlexibleColumnFlow {
                id: prefFlow
                objectName: "prefFlow"
                width: parent.width

                ComboBoxButton {
                    id: additionalSettings
                    objectName: "additionalSettingsRow"
                    width: prefFlow.columnWidth
                    visible: shell.isZvvSlimSupported
                    caption: qsTranslate("QkStyles", qkstyle.style.qkProductAdditionalName)
                    captionFont.pixelSize: qkstyle.style.defaultFontSize
                    iconImage: "qrc:/img/goto-icon.png"
                    selectedItemString: shell.isZvvInstalled ? "" : (shell.isInstallVisible ? qsTr("Install Now")
                                                                                             : qsTr("Visit qvx.com"))
                    Accessible.role: Accessible.Button
                    Accessible.name: shell.isZvvInstalled ? "Other settings button"
                                                          : (shell.isInstallVisible ? "go to driver update button"
                                                                                    : "visit qvx.com button")
                    Accessible.description: shell.isZvvInstalled ? "open other settings"
                                                                 : (shell.isInstallVisible ? "go to driver updates"
                                                                                           : "open qvx.com")
                    Accessible.onPressAction: buttonClicked()
                    Accessible.ignored: !visible || opacity == 0
                    onButtonClicked: {
                        shell.updateAnalyticsData(QkApplicationItem.Preference, "", "Valtor Addtional Settings", "1")
                        shell.launchInstallDownloadZvv()
                    }
                }

                ComboBoxToggle {
                    objectName: "systemTrayRow"
                    width: prefFlow.columnWidth
                    visible: shell.IsSystemTrayVisible()
                    text: qsTr("Enable System Tray")
                    isToggleStyle: false
                    checked: shell.showSystemTray
                    enableAnalyticsTracking: true
                    analyticsComponentID: QkApplicationItem.Preference
                    analyticsFeatureName: "EnableSystemTray"
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: "Enable System Tray" + qkstyle.style.accessibleIdDelimiter + checked
                    Accessible.description: "toggle enable system tray"
                    Accessible.onPressAction: buttonClicked()
                    Accessible.onToggleAction: buttonClicked()
                    Accessible.ignored: !visible || opacity == 0
                    onButtonClicked: shell.toggleShowSystemTray(!checked)
                }

                ComboBoxToggle {
                    objectName: "alwaysOnTopRow"
                    width: prefFlow.columnWidth
                    text: qsTr("Always on Top")
                    isToggleStyle: false
                    checked: shell.alwaysOnTop
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: "Always on Top" + qkstyle.style.accessibleIdDelimiter + checked
                    Accessible.description: "toggle always on top"
                    Accessible.onPressAction: buttonClicked()
                    Accessible.onToggleAction: buttonClicked()
                    Accessible.ignored: !visible || opacity == 0
                    onButtonClicked: shell.toggleAlwaysOnTop(!checked)
                }

                ComboBoxToggle {
                    objectName: "bannerRow"
                    width: prefFlow.columnWidth
                    visible: shell.isNewsfeedSupported
                    text: qsTr("Banner Advertisements")
                    isToggleStyle: false
                    checked: shell.allowWebBanner
                    enableAnalyticsTracking: true
                    analyticsComponentID: QkApplicationItem.Preference
                    analyticsFeatureName: "BannerAdvertisements"
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: "Allow Banner Advertisements" + qkstyle.style.accessibleIdDelimiter + checked
                    Accessible.description: "toggle allow banner advertisements"
                    Accessible.onPressAction: buttonClicked()
                    Accessible.onToggleAction: buttonClicked()
                    Accessible.ignored: !visible || opacity == 0
                    onButtonClicked: shell.toggleAllowWebBanner(!checked)
                }

                ComboBoxDropDown {
                    id: languageSelection
                    objectName: "languageRow"
                    width: prefFlow.columnWidth
                    caption: qsTr("Language")
                    captionFont.pixelSize: qkstyle.style.defaultFontSize
                    menuItemHeight: 32
                    model: shell.GetSupportedLanguages()
                    currentIndex: shell.GetCurrentSelectedLanguage()
                    Accessible.role: Accessible.ComboBox
                    Accessible.description: currentText
                    Accessible.name: " language - comboboxdropdown button" + qkstyle.style.accessibleIdDelimiter
                                     + Accessible.description
                    Accessible.onPressAction: openPopup(languageSelection)
                    Accessible.ignored: !visible || opacity == 0
                    onActivated: languageChangeDialogBox.showDialog()
                }

                ComboBoxButton {
                    objectName: "reportIssuesRow"
                    width: prefFlow.columnWidth
                    visible: shell.problemReportUrl.length != 0
                    caption: qsTr("Report Issues Online")
                    captionFont.pixelSize: qkstyle.style.defaultFontSize
                    iconImage: "qrc:/img/goto-icon.png"
                    Accessible.role: Accessible.Button
                    Accessible.name: "Report issue button"
                    Accessible.description: "launch report issue wizard"
                    Accessible.onPressAction: WebLink.open(shell.problemReportUrl)
                    Accessible.ignored: !visible || opacity == 0
                    onButtonClicked: {
                        WebLink.open(shell.problemReportUrl)
                        shell.updateAnalyticsData(QkApplicationItem.Preference, "", "Report Issue", "1")
                    }
                }

                ComboBoxButton {
                    objectName: "aboutRow"
                    width: prefFlow.columnWidth
                    caption: qsTr("About")
                    captionFont.pixelSize: qkstyle.style.defaultFontSize
                    iconImage: "qrc:/img/info-icon.png"
                    Accessible.role: Accessible.Button
                    Accessible.name: "About Button"
                    Accessible.description: "show about page"
                    Accessible.onPressAction: buttonClicked()
                    Accessible.ignored: !visible || opacity == 0
                    onButtonClicked: aboutDialogBox.showDialog()
                }

                ComboBoxButton {
                    objectName: "restoreRow"
                    width: prefFlow.columnWidth
                    caption: qsTr("Restore Factory Defaults")
                    captionFont.pixelSize: qkstyle.style.defaultFontSize
                    iconImage: "qrc:/img/reset-icon.png"
                    Accessible.role: Accessible.Button
                    Accessible.name: "Restore Factory Defaults"
                    Accessible.description: "restore all settings to factory default"
                    Accessible.onPressAction: buttonClicked()
                    Accessible.ignored: !visible || opacity == 0
                    onButtonClicked: restoreFactoryDefaults()
                }

                ComboBoxToggle {
                    objectName: "notificationsRow"
                    width: prefFlow.columnWidth
                    visible: shell.IsNotificationUIComponentSupported()
                    text: qsTr("Notifications")
                    isToggleStyle: false
                    checked: shell.notificationPopup
                    enableAnalyticsTracking: true
                    analyticsComponentID: QkApplicationItem.Preference
                    analyticsFeatureName: "Notifications"
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: "Notifications" + qkstyle.style.accessibleIdDelimiter + checked
                    Accessible.description: "toggle notification popup status"
                    Accessible.onPressAction: buttonClicked()
                    Accessible.onToggleAction: buttonClicked()
                    Accessible.ignored: !visible || opacity == 0
                    onButtonClicked: shell.toggleNotificationPopup(!checked)
                }

                ComboBoxButton {
                    objectName: "cpuTuningRow"
                    width: prefFlow.columnWidth
                    visible: shell.isCPUCVInstalled
                    caption: qsTr("Qvx Korvex Master")
                    captionFont.pixelSize: qkstyle.style.defaultFontSize
                    iconImage: "qrc:/img/goto-icon.png"
                    Accessible.role: Accessible.Button
                    Accessible.name: "go to CPU Clockvane"
                    Accessible.description: "go to CPU Clockvane"
                    Accessible.onPressAction: buttonClicked()
                    Accessible.ignored: !visible || opacity == 0
                    onButtonClicked: {
                        shell.updateAnalyticsData(QkApplicationItem.Preference, "", "Qvx Korvex Master", "1")
                        shell.LaunchCPUCVApp()
                    }
                }

                ComboBoxButton {
                    objectName: "reportWizardRow"
                    width: prefFlow.columnWidth
                    visible: shell.isWKLInstalled
                    caption: qsTr("Launch Problem Report Wizard")
                    captionFont.pixelSize: qkstyle.style.defaultFontSize
                    iconImage: "qrc:/img/goto-icon.png"
                    enableAnalyticsTracking: true
                    analyticsComponentID: QkApplicationItem.Preference
                    analyticsFeatureName: "Report Wizard"
                    Accessible.role: Accessible.Button
                    Accessible.name: "Report Wizard button"
                    Accessible.description: "Launch Report Wizard"
                    Accessible.onPressAction: buttonClicked()
                    Accessible.ignored: !visible || opacity == 0
                    onButtonClicked: shell.LaunchReportWizardApp()
                }

                ComboBoxToggle {
                    objectName: "smartSleepRow"
                    width: prefFlow.columnWidth
                    visible: shell.showVL7
                    text: qsTr("Enable Smart Sleep")
                    isToggleStyle: false
                    checked: shell.showVL7SleepStatus
                    enableAnalyticsTracking: true
                    analyticsComponentID: QkApplicationItem.Preference
                    analyticsFeatureName: "Enable Smart Sleep"
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: "Enable Smart Sleep" + qkstyle.style.accessibleIdDelimiter + checked
                    Accessible.description: "toggle enable Smart Sleep status"
                    Accessible.onPressAction: buttonClicked()
                    Accessible.onToggleAction: buttonClicked()
                    Accessible.ignored: !visible || opacity == 0
                    onButtonClicked: shell.toggleShowVL7Sleep(!checked)
                }

                // A menu of actions rather than a setting: it never shows a
                // chosen entry, so the same action can be picked again.
                ComboBoxDropDown {
                    id: quepDropDown
                    objectName: "quepRow"
                    width: prefFlow.columnWidth
                    visible: shell.allowAnalytics | shell.allowInstallAnalytics
                    caption: qsTr("Qvx User Experience Program")
                    captionFont.pixelSize: qkstyle.style.defaultFontSize
                    menuItemHeight: 32
                    trContext: "Preferences"
                    currentIndex: -1
                    model: shell.allowAnalytics ? [qsTr("Learn more..."), qsTr("Leave...")]
                                                : (shell.allowInstallAnalytics ? [qsTr("Learn more..."), qsTr("Join...")]
                                                                               : undefined)
                    Accessible.role: Accessible.ComboBox
                    Accessible.description: currentText
                    Accessible.name: visible ? " QUEP - comboboxdropdown button" + qkstyle.style.accessibleIdDelimiter
                                               + Accessible.description
                                             : "Component Not Visible"
                    Accessible.onPressAction: openPopup(quepDropDown)
                    Accessible.ignored: !visible || opacity == 0
                    onActivated: {
                        if (currentText === qsTr("Learn more..."))
                            WebLink.open(shell.queptUrl)
                        else if (currentText === qsTr("Leave..."))
                            quepConfirmationDialogBox.showDialog()
                        else if (currentText === qsTr("Join..."))
                            shell.launchQvxUEPApp()
                        currentIndex = -1
                    }
                }

                ComboBoxDropDown {
                    id: skinSelection
                    objectName: "skinRow"
                    width: prefFlow.columnWidth
                    caption: qsTr("Themes")
                    captionFont.pixelSize: qkstyle.style.defaultFontSize
                    menuItemHeight: 32
                    trContext: "Preferences"
                    model: shell.GetSupportedSkins()
                    visible: shell.allowSkins && entryCount() > 1
                    currentIndex: shell.currentSkinIndex
                    enableAnalyticsTracking: true
                    analyticsComponentID: QkApplicationItem.Preference
                    analyticsFeatureName: "Themes"
                    Accessible.role: Accessible.ComboBox
                    Accessible.description: currentText
                    Accessible.name: " skins - comboboxdropdown button" + qkstyle.style.accessibleIdDelimiter
                                     + Accessible.description
                    Accessible.onPressAction: openPopup(skinSelection)
                    Accessible.ignored: !visible || opacity == 0
                    onActivated: {
                        if (currentIndex !== shell.currentSkinIndex)
                            shell.SetSkin(currentIndex)
                    }
                    onVisibleChanged: {
                        if (visible)
                            currentIndex = shell.currentSkinIndex
                    }
                    Connections {
                        target: shell
                        function onCurrentSkinIndexChanged() { skinSelection.currentIndex = shell.currentSkinIndex }
                    }
                }

                ComboBoxButton {
                    id: overlayToggleHotkey
                    objectName: "overlayHotkeyRow"
                    width: prefFlow.columnWidth
                    caption: qsTr("Toggle Valtor Overlay Hotkey")
                    bgColor: activeFocus ? qkstyle.style.disabledColor : qkstyle.style.controlBgColor
                    bgHoverColor: activeFocus ? qkstyle.style.disabledColor : qkstyle.style.hoverColor
                    selectedItemString: activeFocus ? qsTr("Enter hotkey. Press ESC to cancel.")
                                                    : shell.overlayHotKey.replace(",", "+")
                    opacity: shell.isInContentUISupported ? 1 : 0
                    Behavior on opacity { QuickNumberAnimation {} }
                    visible: opacity !== 0
                    Accessible.role: Accessible.Button
                    Accessible.description: selectedItemString
                    Accessible.name: "Toggle Valtor Overlay Hotkey - button" + qkstyle.style.accessibleIdDelimiter
                                     + Accessible.description
                    Accessible.onPressAction: buttonClicked()
                    Accessible.ignored: !visible || opacity == 0
                    onButtonClicked: forceActiveFocus()
                    Keys.onReleased: {
                        if (event.key !== Qt.Key_Escape)
                            shell.changedOverlayHotkeySetting(event.key, event.modifiers, event.text)
                        event.accepted = true
                        focus = false
                    }
                }
            }
        }
    }

    // The answer to leaving the user-experience programme. No usage record
    // follows it: whoever left the programme sends none.
    Connections {
        target: shell
        function onAnalyticsuninstallstatus(value) {
            if (value == 0)
                analyticsacknowledgedialog.dialogText =
                        qsTr("Cancelled the action to leave the Qvx User Experience Improvement Program.")
            else if (value == 1)
                analyticsacknowledgedialog.dialogText =
                        qsTr("You have left the Qvx User Experience Improvement Program. Thank you very much for your contribution, we will miss you.")
            else if (value == 2)
                analyticsacknowledgedialog.dialogText =
                        qsTr("You have left the Qvx User Experience Improvement Program. Thank you very much for your contribution, we will miss you. Please note that we were unable to remove all components, but they have been disabled. You are no longer sending any usage information.")
            analyticsacknowledgedialog.showDialog()
        }
    }

    DialogBox {
        id: analyticsacknowledgedialog
        objectName: "analyticsAcknowledgeDialog"
        background: prefPanel
        dialogIcon: "qrc:/img/alert-icon.png"
        dialogButton1Icon: "qrc:/img/check-icon.png"
        dialogButton1Text: qsTr("OK")
        accesibleID1: "OK"
        dialogButton2Text: qsTr("")
        Accessible.name: "analytics acknowledge dialog"
        Accessible.ignored: !visible || opacity == 0
    }

    DialogBox {
        id: quepConfirmationDialogBox
        objectName: "quepConfirmationDialog"
        background: prefPanel
        dialogIcon: "qrc:/img/alert-icon.png"
        dialogText: qsTr("Are you sure you want to leave the Qvx User Experience Program?")
        dialogButton1Icon: "qrc:/img/check-icon.png"
        dialogButton1Text: qsTr("Yes")
        accesibleID1: "Yes"
        dialogButton2Icon: "qrc:/img/exit-icon.png"
        dialogButton2Text: qsTr("No")
        accesibleID2: "No"
        Accessible.name: "quep confirmation dialog"
        Accessible.ignored: !visible || opacity == 0
        onDialogButton1Clicked: shell.toggleAllowAnalytics(false)
    }

    DialogBox {
        id: restoreFactoryDialogBox
        objectName: "restoreFactoryDialog"
        background: prefPanel
        dialogIcon: "qrc:/img/alert-icon.png"
        dialogText: shell.IsRestartRequired()
                    ? restartText()
                    : qsTr("Are you sure you want to restore all settings to their default values? This cannot be undone.")
        dialogButton1Icon: "qrc:/img/check-icon.png"
        dialogButton1Text: qsTr("Yes")
        accesibleID1: "Yes"
        dialogButton2Icon: "qrc:/img/exit-icon.png"
        dialogButton2Text: qsTr("No")
        accesibleID2: "No"
        Accessible.name: "restore factory default dialog"
        Accessible.ignored: !visible || opacity == 0
        onDialogButton1Clicked: shell.restoreFactory(shell.IsRestartRequired())
    }

    DialogBox {
        id: restoreFactoryDialogBoxWithRestart
        objectName: "restoreFactoryDialogWithRestart"
        background: prefPanel
        dialogIcon: "qrc:/img/alert-icon.png"
        dialogText: shell.IsRestartRequired()
                    ? restartText()
                    : qsTr("Are you sure you want to restore all settings to their default values? This cannot be undone.")
                      + qsTr("\n")
                      + qsTr("Some features require a system reboot in order for their settings to be reset to factory defaults.")
        dialogButton1Icon: "qrc:/img/check-icon.png"
        dialogButton1Text: qsTr("Yes, Reboot now")
        accesibleID1: "Yes, Reboot now"
        dialogButton2Icon: "qrc:/img/check-icon.png"
        dialogButton2Text: qsTr("Yes, Reboot later")
        accesibleID2: "Yes, Reboot later"
        dialogButton3Icon: "qrc:/img/exit-icon.png"
        dialogButton3Text: qsTr("No")
        accesibleID3: "No"
        Accessible.name: "restore factory default dialog"
        Accessible.ignored: !visible || opacity == 0
        onDialogButton1Clicked: shell.restoreFactoryAndReboot()
        onDialogButton2Clicked: shell.restoreFactory(shell.IsRestartRequired())
    }

    DialogBox {
        id: aboutDialogBox
        objectName: "aboutDialog"
        background: prefPanel
        dialogIcon: "qrc:/img/icon_qk.ico"
        dialogText: aboutText()
        dialogButton1Icon: "qrc:/img/check-icon.png"
        dialogButton1Text: qsTr("OK")
        accesibleID1: "OK"
        dialogButton2Text: qsTr("")
        Accessible.name: "about dialog"
        Accessible.ignored: !visible || opacity == 0
    }

    DialogBox {
        id: languageChangeDialogBox
        objectName: "languageChangeDialog"
        background: prefPanel
        dialogIcon: "qrc:/img/alert-icon.png"
        dialogText: qsTr("You must restart ") + qsTranslate("QkStyles", qkstyle.style.qkProductName)
                    + qsTr(" to apply your changes. Do you want to restart now?")
        dialogButton1Icon: "qrc:/img/check-icon.png"
        dialogButton1Text: qsTr("Yes")
        accesibleID1: "Yes"
        dialogButton2Icon: "qrc:/img/exit-icon.png"
        dialogButton2Text: qsTr("No")
        accesibleID2: "No"
        Accessible.name: "language change default dialog"
        Accessible.ignored: !visible || opacity == 0
        onDialogButton1Clicked: {
            shell.SetCurrentLanguage(languageSelection.currentIndex)
            shell.RestartQkorb()
        }
        onDialogButton2Clicked: languageSelection.currentIndex = shell.GetCurrentSelectedLanguage()
    }
}
