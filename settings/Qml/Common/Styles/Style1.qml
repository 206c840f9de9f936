import QtQuick 2.3
import QtQuick.Controls 1.2

// Theme of the main window and of every window but the in-game popup.
// Colours come from the current skin through branding.GetColor, so a skin
// recolours every control; the second argument is the built-in look.
QtObject {
    id: style1

    function brandColor(name, defaultColor) {
        return (typeof branding !== "undefined" && branding) ? branding.GetColor(name, defaultColor) : defaultColor
    }
    readonly property bool benchmark: typeof appConfig !== "undefined" && appConfig !== null && appConfig.benchmarkMode
    readonly property bool largerFont: typeof appConfig !== "undefined" && appConfig !== null && appConfig.useLargerFont
    readonly property bool workstation: typeof shell !== "undefined" && shell !== null && shell.isWorkstation === true

    property string accessibleIdDelimiter: "_$_"
    property string appBgOpacity: brandColor("AppBgOpacity", "1.0")
    property string appDescriptionColor: brandColor("AppDescriptionColor", "#f8c0c0c0")
    property string appPanelHelpFgColor: brandColor("appPanelHelpFgColor", "#f8ffffff")
    property string appPanelHelpFgHoverColor: brandColor("appPanelHelpFgHoverColor", "#f8dfdfdf")
    property string appPanelHelpBgHoverColor: brandColor("appPanelHelpBgHoverColor", "#40ffffff")
    property string appPanelTabButtonColor: brandColor("appPanelTabButtonColor", "#40000000")
    property string appPanelTabBgButtonColor: brandColor("appPanelTabBgButtonColor", "#20ffffff")
    property string appTabFgColor: brandColor("appTabFgColor", "#e8212325")
    property int appTopMargin: 0
    property string arrowBGColor: "#f0000000"
    property string arrowBGHoverColor: "#e0000000"
    property string bgBlurColor: brandColor("BgBlurColor", "#f0242c33")
    property string bgColor: brandColor("BgColor", "#d0242c33")
    property int bigerFontSize: largerFont ? 18 : 16
    property string blackColor: "black"
    property string brownDivider: "qrc:/img/divider_brown.png"
    property string silverDivider: "qrc:/img/divider_silver.png"
    property string brownGradient: "qrc:/img/gradient_brown.png"
    property string silverGradient: "qrc:/img/gradient_silver.png"
    property string btnBGHoverColor: brandColor("BtnBGHoverColor", "#20ffffff")
    property string controlBgColor: brandColor("ControlBgColor", "#20ffffff")
    property string darkColor: "#e8212325"
    property string darkColorHover: "#e8111315"
    property int defaultButtonHeight: 64
    property int defaultFontSize: largerFont ? 12 : 11
    property int defaultLetterSpacing: 0
    property string disabledColor: brandColor("DisabledColor", "#20808080")
    property string disabledColorAlt: brandColor("DisabledColorAlt", "#08808080")
    property string dropdownFgColor: brandColor("dropdownFgColor", "#e8212325")
    property string dropdownFgHoverColor: brandColor("dropdownFgHoverColor", "#e8111315")
    property string dropdownBgColor: brandColor("dropdownBgColor", "#f8ffffff")
    property string dropdownBgHoverColor: brandColor("dropdownBgHoverColor", "#f8dfdfdf")
    property string greenColor: "green"
    property string hoverColor: brandColor("HoverColor", "#40ffffff")
    property string hoverColorAlt: brandColor("HoverColorAlt", "#40000000")
    property string iconGlowColor: brandColor("IconGlowColor", "#00ffffff")
    property string lightColor: brandColor("LightColor", "#f8ffffff")
    property int mediumFontSize: 14
    property string mousePressGlow: "#00ffffff"
    property string popupGradient0: brandColor("popupGradient0", "#80000000")
    property string preloadGradient: brandColor("PreloadGradient", "#40ffffff")
    property string preloadBGColor: brandColor("PreloadBGColor", "#e8212325")
    property string preloadBGHoverColor: brandColor("PreloadBGHoverColor", "#e8111315")
    property string qkProductName: "Valtor Settings"
    property string qkProductAdditionalName: workstation ? qsTr("Additional Workstation Settings") : qsTr("Additional Settings")
    property string themeColor: brandColor("ThemeColor", "#e0ea3d1b")
    property string wsThemeColor: brandColor("WsThemeColor", "#e00f6fc6")
    property string qkThemeColor: workstation ? wsThemeColor : themeColor
    property int quickAnimationDuration: benchmark ? 0 : 100
    property string redColor: brandColor("redColor", "#e0ea3d1b")
    property int smallFontSize: 10
    property string textDarkColor: brandColor("textDarkColor", "#e8212325")
    property string textDarkColorHover: brandColor("textDarkColorHover", "#e8111315")
    property string textLightColor: brandColor("textLightColor", "#f8ffffff")
    property string textLightColorHover: brandColor("textLightColorHover", "#f8dfdfdf")
    property string textLightGrayColor: brandColor("textLightGrayColor", "#f8c0c0c0")
    property string textWhiteColor: brandColor("textWhiteColor", "#f8ffffff")
    property var themeColors: [themeColor, "#e00f6fc6", "#e066bb6a", "#e0f4b400"]
    property int tileHeight: 128
    property int tileWidth: 128
    property string titleBarColor: brandColor("TitleBarColor", "#00000000")
    property string whiteColor: "white"

    // Two-stop gradients of the square buttons (GradientLoader).
    property string gradientNone0Color: "#00000000"
    property string gradientNone1Color: "#00000000"
    property string gradientRed0Color: brandColor("GradientRed0Color", "#ffea3d1b")
    property string gradientRed1Color: brandColor("GradientRed1Color", "#ffb32a10")
    property string gradientRedFlat0Color: brandColor("GradientRedFlat0Color", "#ffea3d1b")
    property string gradientRedFlat1Color: brandColor("GradientRedFlat1Color", "#ffea3d1b")
    property string gradientBlue0Color: brandColor("GradientBlue0Color", "#ff0f6fc6")
    property string gradientBlue1Color: brandColor("GradientBlue1Color", "#ff0a4d8a")
    property string gradientDark0Color: brandColor("GradientDark0Color", "#e0212325")
    property string gradientDark1Color: brandColor("GradientDark1Color", "#a0212325")
    property string gradientLight0Color: brandColor("GradientLight0Color", "#e0404448")
    property string gradientLight1Color: brandColor("GradientLight1Color", "#a0404448")
    property string gradientGray0Color: brandColor("GradientGray0Color", "#ff808080")
    property string gradientGray1Color: brandColor("GradientGray1Color", "#ff606060")
    property string gradientGrayFlat0Color: brandColor("GradientGrayFlat0Color", "#ff606060")
    property string gradientGrayFlat1Color: brandColor("GradientGrayFlat1Color", "#ff606060")

    // Looks of the Controls 1 widgets inside the setting rows and list menus.
    property Component scrollviewstyle: Component {
        QkScrollViewStyle { defaultHandleColor: style1.lightColor }
    }
    property Component togglestyle: Component {
        QkToggleStyle {
            onColor: style1.qkThemeColor
            offColor: style1.hoverColor
            knobColor: style1.whiteColor
        }
    }
    property Component checkboxstyle: Component {
        QkCheckBoxStyle { frameColor: style1.lightColor }
    }
    property Component radiobuttonstyle: Component {
        QkRadioButtonStyle { ringColor: style1.lightColor }
    }
}
