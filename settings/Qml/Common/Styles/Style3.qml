import QtQuick 2.3
import QtQuick.Controls 1.2

// Theme of the in-game popup window. Skin values use the names of the main
// theme with the suffix "_3".
QtObject {
    id: style3

    function brandColor(name, defaultColor) {
        return (typeof branding !== "undefined" && branding) ? branding.GetColor(name, defaultColor) : defaultColor
    }
    readonly property bool benchmark: typeof appConfig !== "undefined" && appConfig !== null && appConfig.benchmarkMode
    readonly property bool workstation: typeof shell !== "undefined" && shell !== null && shell.isWorkstation === true

    property string accessibleIdDelimiter: "_$_"
    property string appTabFgColor: brandColor("appTabFgColor_3", "#e8212325")
    property string arrowBGColor: "#f0000000"
    property string arrowBGHoverColor: "#e0000000"
    property string bgColor: brandColor("BgColor_3", "#cc000000")
    property string blackColor: "black"
    property string btnBGHoverColor: brandColor("BtnBGHoverColor_3", "#33ffffff")
    property string controlBgColor: brandColor("ControlBgColor_3", "#4ceceff1")
    property string darkColor: "#4c000000"
    property string darkColorHover: "#66000000"
    property int defaultButtonHeight: 64
    property int defaultFontSize: 16
    property real defaultLetterSpacing: 0.5
    property string disabledColor: brandColor("DisabledColor_3", "#ff606060")
    property string disabledColorAlt: brandColor("DisabledColorAlt_3", "#08808080")
    property var gpuPickerColors: ["#ffea3d1b", "#ff0f6fc6", "#ff66bb6a", "#fff4b400", "#ffab47bc", "#ff26c6da"]
    property string greenColor: "#ff66bb6a"
    property string hoverColor: brandColor("HoverColor_3", "#33ffffff")
    property string hoverColorAlt: brandColor("HoverColorAlt_3", "#40000000")
    property string iconGlowColor: brandColor("IconGlowColor_3", "#00ffffff")
    property string lightColor: brandColor("LightColor_3", "#ffffff")
    property string mousePressGlow: "#00ffffff"
    property string popupGradient0: brandColor("popupGradient0", "#80000000")
    property string qkProductName: "Valtor Settings"
    property string themeColor: brandColor("ThemeColor_3", "#ffdd0833")
    property string wsThemeColor: brandColor("WsThemeColor_3", "#ff0f6fc6")
    property string qkThemeColor: workstation ? wsThemeColor : themeColor
    property int quickAnimationDuration: benchmark ? 0 : 100
    property string redColor: "#ffdd0833"
    property int smallFontSize: 10
    property string textDarkColor: brandColor("textDarkColor_3", "#e8212325")
    property string textDarkColorHover: brandColor("textDarkColorHover_3", "#e8111315")
    property string textLightColor: brandColor("textLightColor_3", "#ffffff")
    property string textLightColorHover: brandColor("textLightColorHover_3", "#ffdfdfdf")
    property string textLightGrayColor: brandColor("textLightGrayColor_3", "#b0ffffff")
    property string textWhiteColor: brandColor("textWhiteColor_3", "#f8ffffff")
    property var themeColors: [themeColor, "#ff0f6fc6", "#ff66bb6a", "#fff4b400"]
    property string titleBarColor: brandColor("TitleBarColor_3", "#00000000")
    property string toggleKnobColor: brandColor("ToggleKnobColor_3", "#ffffffff")
    property string whiteColor: "white"

    property string gradientNone0Color: "#00000000"
    property string gradientNone1Color: "#00000000"
    property string gradientRed0Color: brandColor("GradientRed0Color_3", "#ffdd0833")
    property string gradientRed1Color: brandColor("GradientRed1Color_3", "#ff9e0625")
    property string gradientRedFlat0Color: brandColor("GradientRedFlat0Color_3", "#ffdd0833")
    property string gradientRedFlat1Color: brandColor("GradientRedFlat1Color_3", "#ffdd0833")
    property string gradientBlue0Color: brandColor("GradientBlue0Color_3", "#ff0f6fc6")
    property string gradientBlue1Color: brandColor("GradientBlue1Color_3", "#ff0a4d8a")
    property string gradientDark0Color: brandColor("GradientDark0Color_3", "#cc000000")
    property string gradientDark1Color: brandColor("GradientDark1Color_3", "#66000000")
    property string gradientLight0Color: brandColor("GradientLight0Color_3", "#cc303438")
    property string gradientLight1Color: brandColor("GradientLight1Color_3", "#66303438")
    property string gradientGray0Color: brandColor("GradientGray0Color_3", "#ff808080")
    property string gradientGray1Color: brandColor("GradientGray1Color_3", "#ff606060")
    property string gradientGrayFlat0Color: brandColor("GradientGrayFlat0Color_3", "#ff606060")
    property string gradientGrayFlat1Color: brandColor("GradientGrayFlat1Color_3", "#ff606060")

    // Looks of the Controls 1 widgets inside the setting rows and list menus.
    property Component scrollviewstyle: Component {
        QkScrollViewStyle { defaultHandleColor: style3.lightColor }
    }
    property Component togglestyle: Component {
        QkToggleStyle {
            onColor: style3.qkThemeColor
            offColor: style3.hoverColor
            knobColor: style3.toggleKnobColor
        }
    }
    property Component checkboxstyle: Component {
        QkCheckBoxStyle { frameColor: style3.lightColor }
    }
    property Component radiobuttonstyle: Component {
        QkRadioButtonStyle { ringColor: style3.lightColor }
    }
}
