import QtQuick 2.3
import QtQuick.Controls 1.2
import QkQml 1.0

// Users set defaultDuration, never duration: benchmark mode runs every
// animation in no time.
NumberAnimation {
    property int defaultDuration: 200
    duration: (typeof appConfig !== "undefined" && appConfig && appConfig.benchmarkMode) ? 0 : defaultDuration
    easing.type: Easing.InOutCubic
}
