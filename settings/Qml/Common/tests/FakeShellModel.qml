import QtQuick 2.3

// Stands in for the shell's page model behind `shell`: records the analytics
// calls of the controls.
QtObject {
    property bool visible: true
    property bool isWorkstation: false
    property var calls: []

    signal called(var call)

    function updateAnalyticsSupportedState(componentID_, key_, featureName_, featurestate_) {
        calls = calls.concat([["state", componentID_, key_, featureName_, featurestate_]])
        called(calls[calls.length - 1])
    }
    function updateAnalyticsData(componentID_, key_, featureName_, featureValue_) {
        calls = calls.concat([["data", componentID_, key_, featureName_, featureValue_]])
        called(calls[calls.length - 1])
    }
    function reset() {
        calls = []
    }
}
