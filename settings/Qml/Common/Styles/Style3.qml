import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Controls.Styles 1.2

// Theme of the in-game popup window. Its skin keys end in "_3" (the gradient
// stops excepted), so a skin can colour the popup apart from the other
// windows; it has no pictures, tiles or larger fonts of its own.
QtObject {
    property string qkProductName: (typeof shell !== "undefined" && shell && shell.isWorkstation === true)
                                   ? QT_TR_NOOP("VALTOR PRO AND QVX HALVORN SETTINGS 3") : QT_TR_NOOP("VALTOR SETTINGS 3")
    // The popup's model has no isEmbeded, which then counts as false.
    property string qkProductAdditionalName: (typeof shell !== "undefined" && shell
                                              && (shell.isWorkstation === true || shell.isEmbeded === true))
                                             ? QT_TR_NOOP("Advanced") : QT_TR_NOOP("Valtor Additional Settings")
    property string dvrProductName: qsTr("Kinrec")
    property string mobileProductName: "Qvx Link"

    property int smallerFontSize: 9
    property int smallFontSize: 10
    property int defaultFontSize: 16
    property real defaultLetterSpacing: 0.5
    property int defaultButtonHeight: 64
    property string unicodeFont: "Microsoft YaHei"

    property string qkThemeColor: (typeof shell !== "undefined" && shell && shell.isWorkstation === true) ? wsThemeColor
                                                                                                         : themeColor
    property variant themeColors: ["#cced3539"]
    property variant themeHoverColors: ["#cccd1519"]
    property var displayPickerColors: ["#00acc1", "#0091ea", "#3d5afe", "#651fff", "#4527a0", "#6a1b9a"]
    property var gpuPickerColors: ["#00acc1", "#0091ea", "#3d5afe", "#651fff", "#4527a0", "#6a1b9a"]

    property string wsThemeColor: branding.GetColor("WSThemeColor_3", "#e00000e1")
    property string themeColor: branding.GetColor("ThemeColor_3", "#e0ea3d1b")
    property string lightColor: branding.GetColor("LightColor_3", "#ffffff")
    property string lightColorHover: branding.GetColor("LightColorHover_3", "#c2eceff1")
    property string lightGrayColor: branding.GetColor("LightGrayColor_3", "#4ceceff1")
    property string grayColor: branding.GetColor("GrayColor_3", "#80eceff1")
    property string hoverColor: branding.GetColor("HoverColor_3", "#33ffffff")
    property string hoverColorAlt: branding.GetColor("HoverColorAlt_3", "#40000000")
    property string hoverColorAlt2: branding.GetColor("HoverColorAlt_3", "#80000000")
    property string controlBgColor: branding.GetColor("ControlBgColor_3", "#4ceceff1")
    property string disabledColor: branding.GetColor("DisabledColor_3", "#ff606060")
    property string disabledColorAlt: branding.GetColor("DisabledColorAlt_3", "#08808080")
    property string redColor: "#ffdd0833"
    property string gaugeBGGrayColor: "#80414145"
    property string gaugeBGLightGrayColor: "#804f4d51"
    property string gaugeBGFocusColor: "#805c585d"
    property string gaugeHeaderColor: "#80484244"
    property string popupGradient0: "#80000000"
    property string prefBGColor: branding.GetColor("PrefBGColor_3", "#f0080808")
    property string btnBGHoverColor: "#10ffffff"
    property string bgColor: branding.GetColor("BgColor_3", "#d0000000")
    property string titleBarColor: branding.GetColor("TitleBarColor_3", "transparent")
    property string footerBarColor: branding.GetColor("FooterBarColor_3", "transparent")
    property string textLightColor: branding.GetColor("textLightColor_3", "#ffffff")
    property string textLightGrayColor: branding.GetColor("textLightGrayColor_3", "#b0ffffff")
    property string textLightColorHover: branding.GetColor("textLightColorHover_3", "#ffffff")
    property string textDarkColor: branding.GetColor("textDarkColor_3", "#e8212325")
    property string textDarkColorHover: branding.GetColor("textDarkColorHover_3", "#e8111315")
    property string textWhiteColor: branding.GetColor("textWhiteColor_3", "#f8ffffff")
    property string iconGlowColor: branding.GetColor("iconGlowColor_3", "#40ffffff")
    property string toggleKnobColor: branding.GetColor("toggleKnobColor_3", "#ffffff")
    property string perfMonBGColor: branding.GetColor("perfMonBGColor_3", "transparent")

    // The stops that GradientLoader draws from, two per name.
    property string gradientNone0Color: branding.GetColor("gradientNone0Color", "#00000000")
    property string gradientNone1Color: branding.GetColor("gradientNone1Color", "#00000000")
    property string gradientRed0Color: branding.GetColor("gradientRed0Color", "#E40D0E")
    property string gradientRed1Color: branding.GetColor("gradientRed1Color", "#A7071B")
    property string gradientRedFlat0Color: branding.GetColor("gradientRedFlat0Color", "#E40D0E")
    property string gradientRedFlat1Color: branding.GetColor("gradientRedFlat1Color", "#A7071B")
    property string gradientBlue0Color: branding.GetColor("gradientBlue0Color", "#345FFF")
    property string gradientBlue1Color: branding.GetColor("gradientBlue1Color", "#374DA0")
    property string gradientLight0Color: branding.GetColor("gradientLight0Color", "#0fffffff")
    property string gradientLight1Color: branding.GetColor("gradientLight1Color", "#00ffffff")
    property string gradientDark0Color: branding.GetColor("gradientDark0Color", "#55000000")
    property string gradientDark1Color: branding.GetColor("gradientDark1Color", "#00000000")
    property string gradientGray0Color: branding.GetColor("gradientGray0Color", "#546E7A")
    property string gradientGray1Color: branding.GetColor("gradientGray1Color", "#455A64")
    property string gradientGrayFlat0Color: branding.GetColor("gradientGrayFlat0Color", "#606060")
    property string gradientGrayFlat1Color: branding.GetColor("gradientGrayFlat1Color", "#606060")

    property string darkColor: "#4c000000"
    property string darkColorHover: "#19eceff1"
    property string grayColorHover: "#80eceff1"
    property string blueColor: "#ff448aff"
    property string lightBlueColor: "#ff00acc1"
    property string whiteColor: "white"
    property string blackColor: "black"
    property string greenColor: "#ff66bb6a"
    property string orangeColor: "#ffff3d00"
    property string lightOrangeColor: "#fffb8c00"
    property string tealColor: "#ff26a69a"
    property string purpleColor: "#ff7e57c2"
    property string lightPurpleColor: "#ffab47bc"
    property string trueVColor: "#ff9575cd"
    property string neonBlueColor: "#ff536dfe"
    property string pacificBlueColor: "#ff039be5"
    property string puertoRicoColor: "#ff4db6ac"
    property string lightGreenColor: "#ff9ccc65"
    property string paleOrangeColor: "#ffffb74d"
    property string tomatoRedColor: "#ffff7043"
    property string sunsetOrangeColor: "#ffef5350"
    property string pinkColor: "#fff06292"
    property string darkGreenColor: "#ff00c853"
    property string lightgray: "lightgray"
    property string whiteColor50a: "#50ffffff"
    property string dropShadowColor: "#c0000000"
    property string preloadGradient: "#d0d4d8"
    property string mousePressGlow: "#00ffffff"
    property string popupGradient1: "#00000000"
    property string popupNotifyBGColor: "#80D4D4D4"
    property string popupBGColor: "#80ffffff"
    property string arrowBGColor: "#f0000000"
    property string arrowBGHoverColor: "#e0000000"
    property string ykdSurfaceColor: "#FF0000FF"
    property string preloadBGColor: "#efefef"
    property string preloadBGHoverColor: "#ffffff"

    property string accessibleIdDelimiter: "_$_"
    property int quickAnimationDuration: (typeof appConfig !== "undefined" && appConfig && appConfig.benchmarkMode) ? 0 : 100
    property int longAnimationDuration: (typeof appConfig !== "undefined" && appConfig && appConfig.benchmarkMode) ? 0 : 500

    property Component checkboxstyle: Component {
        QkCheckBoxStyle { frameColor: lightColor }
    }
    property Component togglestyle: Component {
        QkToggleStyle {
            onColor: qkThemeColor
            offColor: hoverColor
            knobColor: toggleKnobColor
        }
    }
    property Component radiobuttonstyle: Component {
        QkRadioButtonStyle {
            labelColor: lightColor
            labelDisabledColor: disabledColor
            labelFontSize: defaultFontSize
        }
    }
    property Component textfieldstyle: Component {
        TextFieldStyle {
            renderType: Text.QtRendering
            font.pixelSize: defaultFontSize
        }
    }
    // The popup's scroll bar handles fall back to the grey of its palette.
    property Component scrollviewstyle: Component {
        QkScrollViewStyle { defaultHandleColor: grayColor }
    }
    property Component sliderstlye: Component {
        QkSliderStyle {
            grooveColor: lightColor
            knobColor: toggleKnobColor
        }
    }
    property Component menuStyle: Component {
        QkMenuStyle { itemDisabledColor: disabledColor }
    }
}
