import QtQuick 2.7

// Text in the theme's default size and spacing. Native rendering only for the
// larger font at 96 dpi, where Qt's own rendering looks blurred.
Text {
    id: qkText

    // The shell window the text is shown in, unless its creator names
    // another; it follows the shell's window once that is made.
    property var window: typeof launcherWindow !== "undefined" ? launcherWindow : null
    property real windowDPI: (window && window.dpi) ? window.dpi : 1
    // The creating document's theme, looked up once through the chain of QML
    // contexts for both font bindings.
    readonly property var theme: typeof qkstyle !== "undefined" && qkstyle ? qkstyle.style : null

    font.pixelSize: theme ? theme.defaultFontSize : 12
    font.letterSpacing: theme ? theme.defaultLetterSpacing : 0
    textFormat: Text.StyledText
    // The configuration is asked only at 96 dpi.
    renderType: (windowDPI > 1 || !(typeof appConfig !== "undefined" && appConfig && appConfig.useLargerFont))
                ? Text.QtRendering : Text.NativeRendering
}
