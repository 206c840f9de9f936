import QtQuick 2.3

// Stands in for the shell window behind launcherWindow: the interface the
// controls use, with a log of the tooltip calls and their times.
QtObject {
    property int uiId: 12
    property real dpi: 1.0
    property real height: 600
    property bool keyboardUsed: false
    property var log: []
    property int showCount: 0
    property int hideCount: 0
    property string lastTooltip: ""
    property real lastShowTime: 0
    property real lastHideTime: 0

    function showTooltip(text_) {
        showCount += 1
        lastTooltip = text_
        lastShowTime = Date.now()
        log = log.concat(["show:" + text_])
    }
    function hideTooltip() {
        hideCount += 1
        lastHideTime = Date.now()
        log = log.concat(["hide"])
    }
    function reset() {
        log = []
        showCount = 0
        hideCount = 0
        lastTooltip = ""
        keyboardUsed = false
    }
}
