import QtQuick 2.3
import QtQuick.Controls 1.2
import QkQml 1.0

ColorAnimation {
    property int defaultDuration: 200
    duration: (typeof appConfig !== "undefined" && appConfig && appConfig.benchmarkMode) ? 0 : defaultDuration
    easing.type: Easing.OutCubic
}
