import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Window 2.2
import QkQml 1.0

// The display's number, large and white on translucent black, shown on that
// display for `duration` seconds so the user can tell the monitors apart.
// Its creator places and sizes it, then sets `duration`, `visible` and the
// text; the creator also destroys it once it has closed.
HiddenPreloadWindow {
    id: identifyWindow

    property string identifyString: ""
    property int duration: 3

    flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "#cc000000"
    visible: false

    QkStyles { id: qkstyle }

    QkText {
        objectName: "identifyText"
        anchors.fill: parent
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: qkstyle.style.whiteColor
        font.bold: true
        font.pixelSize: identifyWindow.height / 2
        text: identifyString
    }

    // Stopped once it has closed the window: a closed window needs no
    // further close calls, and the window is released right after.
    Timer {
        id: timer1
        objectName: "identifyTimer"
        interval: duration * 1000
        running: true
        repeat: true
        onTriggered: {
            identifyWindow.close()
            timer1.stop()
        }
    }
}
