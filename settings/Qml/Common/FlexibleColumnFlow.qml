import QtQuick 2.3
import QtQuick.Controls 1.3
import QkQml 1.0
import "Animation"

// A flow of equal columns: as many as fit between the minimum and maximum
// column width, searched from maxColumns (or 5) in one direction only.
Flow {
    id: rootFlow

    property int columns: 1
    property int maxColumns: 0
    property int minColumnWidth: 150
    property int maxColumnWidth: 300
    // A flow narrower than one minimum column ends with no columns; its rows
    // then take the whole width.
    property int columnWidth: columns > 0 ? width / columns : width
    property int moveAnimationDuration: 500

    function calculateColumnWidth() {
        var n = maxColumns > 0 ? maxColumns : 5
        var w = width / n
        var growing = w > maxColumnWidth
        // Growing only ends against a positive bound.
        if (growing && maxColumnWidth <= 0) {
            columns = n
            return
        }
        while (true) {
            if (w > maxColumnWidth && growing)
                n = n + 1
            else if (w < minColumnWidth && !growing)
                n = n - 1
            else
                break
            if (n === 0)
                break
            w = width / n
        }
        columns = n
    }

    onWidthChanged: calculateColumnWidth()
    Component.onCompleted: calculateColumnWidth()

    move: Transition {
        LongNumberAnimation {
            properties: "x,y"
            defaultDuration: (typeof appConfig !== "undefined" && appConfig && appConfig.useAnimationWorkaround)
                             ? 0 : rootFlow.moveAnimationDuration
        }
    }
}
