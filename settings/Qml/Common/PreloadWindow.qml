import QtQuick 2.3
import QkQml 1.0

// Shown once when the UI thread starts, so that the QML engine and the
// graphics stack are warm before the first real window; its first paint
// reports the hidden preload as finished. Never visible to the user.
HiddenPreloadWindow {
    objectName: "preloadWindowObjectName"
    width: 1
    height: 1
    opacity: 0
    color: "transparent"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus
    visible: true
}
