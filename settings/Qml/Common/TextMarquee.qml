import QtQuick 2.7

// One line of text, elided at the right; scroll() slides it once to show its
// hidden end at 100 pixels per second, parks for a second and snaps back.
Item {
    id: textBox

    property alias text: qktext.text
    property alias font: qktext.font
    property alias color: qktext.color
    property alias wrapMode: qktext.wrapMode
    property alias elide: qktext.elide
    property alias verticalAlignment: qktext.verticalAlignment
    property alias horizontalAlignment: qktext.horizontalAlignment
    property alias textMeasureWidth: textMeasure.width
    property alias textHeight: qktext.height
    property int scroll_distance: (qktext.wrapMode === Text.NoWrap && textMeasure.paintedWidth > textBox.width)
                                  ? textMeasure.paintedWidth - textBox.width + 16 : 0
    property int scroll_time: scroll_distance / 100 * 1000

    function scroll() {
        if (scroll_distance > 0) {
            qktext.elide = Text.ElideNone
            scrollAnimation.start()
        }
    }

    clip: true
    height: text != "" ? qktext.paintedHeight : 0

    Timer {
        id: resetTimer
        interval: 1000
        repeat: false
        running: false
        onTriggered: {
            qktext.x = 0
            qktext.elide = Text.ElideRight
        }
    }

    NumberAnimation {
        id: scrollAnimation
        target: qktext
        property: "x"
        to: -textBox.scroll_distance
        duration: Math.max(textBox.scroll_time, 500)
        easing.type: Easing.Linear
        onStopped: resetTimer.start()
    }

    QkText {
        id: textMeasure
        visible: false
        font: qktext.font
        text: qktext.text
        textFormat: qktext.textFormat
    }

    QkText {
        id: qktext
        objectName: "qktext"
        x: 0
        y: 0
        elide: Text.ElideRight
        wrapMode: Text.NoWrap
        width: textBox.width
    }
}
