import QtQuick 2.7

// Text in the theme's default size and spacing. Native rendering only for the
// larger font at 96 dpi, where Qt's own rendering looks blurred.
Text {
    id: qkText

    property var window
    property real windowDPI: (window && window.dpi) ? window.dpi : 1
    property var app: typeof appConfig !== "undefined" ? appConfig : null
    // The creating document's theme, looked up once through the chain of QML
    // contexts for both font bindings.
    readonly property var theme: typeof qkstyle !== "undefined" && qkstyle ? qkstyle.style : null

    font.pixelSize: theme ? theme.defaultFontSize : 12
    font.letterSpacing: theme ? theme.defaultLetterSpacing : 0
    textFormat: Text.StyledText
    renderType: (windowDPI > 1 || !(app && app.useLargerFont)) ? Text.QtRendering : Text.NativeRendering

    Component.onCompleted: {
        if (!window && typeof launcherWindow !== "undefined")
            window = launcherWindow
    }
}
