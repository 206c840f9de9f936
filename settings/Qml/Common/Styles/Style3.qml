import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Controls.Styles 1.2

// Theme of the in-game popup window. Its skin keys end in "_3" (the gradient
// stops excepted), so a skin can colour the popup apart from the other
// windows; it has no pictures, tiles or larger fonts of its own.
QtObject {
    id: theme

    // The branding, shell and configuration objects, each looked up once
    // through the chain of QML contexts: the bindings below then find them on
    // this object.
    readonly property var brandingSource: typeof branding !== "undefined" ? branding : null
    readonly property var shellSource: typeof shell !== "undefined" ? shell : null
    readonly property var appConfigSource: typeof appConfig !== "undefined" ? appConfig : null

    // A skin value, or empty without a branding object (also while the
    // application closes down and the branding object is already gone).
    function skinColor(name, fallback) {
        return brandingSource ? brandingSource.GetColor(name, fallback) : ""
    }

    property string qkProductName: (shellSource && shellSource.isWorkstation === true)
                                   ? QT_TR_NOOP("VALTOR PRO AND QVX HALVORN SETTINGS 3") : QT_TR_NOOP("VALTOR SETTINGS 3")
    // The popup's model has no isEmbeded, which then counts as false.
    property string qkProductAdditionalName: (shellSource
                                              && (shellSource.isWorkstation === true || shellSource.isEmbeded === true))
                                             ? QT_TR_NOOP("Advanced") : QT_TR_NOOP("Valtor Additional Settings")
    property string dvrProductName: qsTr("Kinrec")
    property string mobileProductName: "Qvx Link"

    property int smallerFontSize: 9
    property int smallFontSize: 10
    property int defaultFontSize: 16
    property real defaultLetterSpacing: 0.5
    property int defaultButtonHeight: 64
    property string unicodeFont: "Microsoft YaHei"

    property string qkThemeColor: (shellSource && shellSource.isWorkstation === true) ? wsThemeColor
                                                                                                         : themeColor
    property variant themeColors: ["#cced3539"]
    property variant themeHoverColors: ["#cccd1519"]
    property var displayPickerColors: ["#00acc1", "#0091ea", "#3d5afe", "#651fff", "#4527a0", "#6a1b9a"]
    property var gpuPickerColors: ["#00acc1", "#0091ea", "#3d5afe", "#651fff", "#4527a0", "#6a1b9a"]

    property string wsThemeColor: skinColor("WSThemeColor_3", "#e00000e1")
    property string themeColor: skinColor("ThemeColor_3", "#e0ea3d1b")
    property string lightColor: skinColor("LightColor_3", "#ffffff")
    property string lightColorHover: skinColor("LightColorHover_3", "#c2eceff1")
    property string lightGrayColor: skinColor("LightGrayColor_3", "#4ceceff1")
    property string grayColor: skinColor("GrayColor_3", "#80eceff1")
    property string hoverColor: skinColor("HoverColor_3", "#33ffffff")
    property string hoverColorAlt: skinColor("HoverColorAlt_3", "#40000000")
    property string hoverColorAlt2: skinColor("HoverColorAlt_3", "#80000000")
    property string controlBgColor: skinColor("ControlBgColor_3", "#4ceceff1")
    property string disabledColor: skinColor("DisabledColor_3", "#ff606060")
    property string disabledColorAlt: skinColor("DisabledColorAlt_3", "#08808080")
    property string redColor: "#ffdd0833"
    property string gaugeBGGrayColor: "#80414145"
    property string gaugeBGLightGrayColor: "#804f4d51"
    property string gaugeBGFocusColor: "#805c585d"
    property string gaugeHeaderColor: "#80484244"
    property string popupGradient0: "#80000000"
    property string prefBGColor: skinColor("PrefBGColor_3", "#f0080808")
    property string btnBGHoverColor: "#10ffffff"
    property string bgColor: skinColor("BgColor_3", "#d0000000")
    property string titleBarColor: skinColor("TitleBarColor_3", "transparent")
    property string footerBarColor: skinColor("FooterBarColor_3", "transparent")
    property string textLightColor: skinColor("textLightColor_3", "#ffffff")
    property string textLightGrayColor: skinColor("textLightGrayColor_3", "#b0ffffff")
    property string textLightColorHover: skinColor("textLightColorHover_3", "#ffffff")
    property string textDarkColor: skinColor("textDarkColor_3", "#e8212325")
    property string textDarkColorHover: skinColor("textDarkColorHover_3", "#e8111315")
    property string textWhiteColor: skinColor("textWhiteColor_3", "#f8ffffff")
    property string iconGlowColor: skinColor("iconGlowColor_3", "#40ffffff")
    property string toggleKnobColor: skinColor("toggleKnobColor_3", "#ffffff")
    property string perfMonBGColor: skinColor("perfMonBGColor_3", "transparent")

    // The stops that GradientLoader draws from, two per name.
    property string gradientNone0Color: skinColor("gradientNone0Color", "#00000000")
    property string gradientNone1Color: skinColor("gradientNone1Color", "#00000000")
    property string gradientRed0Color: skinColor("gradientRed0Color", "#E40D0E")
    property string gradientRed1Color: skinColor("gradientRed1Color", "#A7071B")
    property string gradientRedFlat0Color: skinColor("gradientRedFlat0Color", "#E40D0E")
    property string gradientRedFlat1Color: skinColor("gradientRedFlat1Color", "#A7071B")
    property string gradientBlue0Color: skinColor("gradientBlue0Color", "#345FFF")
    property string gradientBlue1Color: skinColor("gradientBlue1Color", "#374DA0")
    property string gradientLight0Color: skinColor("gradientLight0Color", "#0fffffff")
    property string gradientLight1Color: skinColor("gradientLight1Color", "#00ffffff")
    property string gradientDark0Color: skinColor("gradientDark0Color", "#55000000")
    property string gradientDark1Color: skinColor("gradientDark1Color", "#00000000")
    property string gradientGray0Color: skinColor("gradientGray0Color", "#546E7A")
    property string gradientGray1Color: skinColor("gradientGray1Color", "#455A64")
    property string gradientGrayFlat0Color: skinColor("gradientGrayFlat0Color", "#606060")
    property string gradientGrayFlat1Color: skinColor("gradientGrayFlat1Color", "#606060")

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
    property int quickAnimationDuration: (appConfigSource && appConfigSource.benchmarkMode) ? 0 : 100
    property int longAnimationDuration: (appConfigSource && appConfigSource.benchmarkMode) ? 0 : 500

    property Component checkboxstyle: Component {
        QkCheckBoxStyle {
            lightColor: theme.lightColor
            disabledColor: theme.disabledColor
            fontSize: theme.defaultFontSize
        }
    }
    // The popup's track has one colour for both states: only the knob's
    // place and colour tell them apart.
    property string toggleBgOnColor: "#40808080"
    property string toggleBgOffColor: "#40808080"
    property string toggleOnColor: lightColor
    property string toggleOffColor: "#808080"
    property Component togglestyle: Component {
        QkToggleStyle {
            lightColor: theme.lightColor
            disabledColor: theme.disabledColor
            shadowColor: theme.dropShadowColor
            trackOnColor: theme.toggleBgOnColor
            trackOffColor: theme.toggleBgOffColor
            knobOnColor: theme.toggleOnColor
            knobOffColor: theme.toggleOffColor
            fontSize: theme.defaultFontSize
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
    // The in-game look of sliders: full-width track, gradient fill.
    readonly property bool sliderPopupLook: true
    property Component sliderstlye: Component {
        QkSliderStyle {
            popupLook: theme.sliderPopupLook
            grayColor: theme.grayColor
            lightColor: theme.lightColor
            disabledColor: theme.disabledColor
            dropShadowColor: theme.dropShadowColor
            brandingSource: theme.brandingSource
            workstation: !!(theme.shellSource && theme.shellSource.isWorkstation)
        }
    }
    property Component menuStyle: Component {
        QkMenuStyle { itemDisabledColor: disabledColor }
    }
}
