import QtQuick 2.3
import QtQuick.Controls 1.2
import "../Common"

// A small about page for a creator that wants one: title, version and
// ownership notice, and a Back button that clears the creator's showAbout.
// The version is the installed one whenever the launcher model is at hand.
Item {
    anchors.fill: parent

    QkStyles { id: qkstyle }

    QkText {
        id: aboutTitle
        objectName: "aboutTitle"
        x: 32
        y: 32
        text: qsTr("About")
        font.bold: true
        font.pixelSize: qkstyle.style.bigFontSize
        color: qkstyle.style.textLightColor
    }

    QkText {
        id: abouText
        objectName: "abouText"
        readonly property string installedVersion: (typeof shell !== "undefined" && shell && shell.qkorbVersion)
                                                   ? shell.qkorbVersion : ""
        x: 32
        y: 96
        text: (installedVersion !== "" ? qsTr("Version %1").arg(installedVersion) : qsTr("Version 1.0")) + "\n"
              + qsTr("Copyright (c) 2026 Qvx Corporation.") + "\n" + qsTr("All rights reserved.")
        font.pixelSize: qkstyle.style.defaultFontSize
        color: qkstyle.style.textLightColor
        Accessible.role: Accessible.StaticText
        Accessible.name: "About"
        Accessible.ignored: !visible || opacity == 0
    }

    TextButton {
        id: backButton
        objectName: "aboutBackButton"
        x: 32
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 32
        caption: qsTr("Back")
        captionFont.pixelSize: qkstyle.style.defaultFontSize
        Accessible.role: Accessible.Button
        Accessible.name: "about page back button"
        Accessible.description: "back to preferences page"
        Accessible.onPressAction: backButton.buttonClicked()
        Accessible.ignored: !visible || opacity == 0
        onButtonClicked: showAbout = false
    }
}
