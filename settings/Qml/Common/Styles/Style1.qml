import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Controls.Styles 1.2

// Theme of the main window and of every window but the in-game popup.
// Brandable colours are asked of the current skin through branding.GetColor
// with the built-in look as the fallback; without a branding object they stay
// empty. A skin value is read once, when the theme object is made.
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

    // English names, translated by the pages that show them.
    property string qkProductName: (shellSource && shellSource.isWorkstation === true)
                                   ? QT_TR_NOOP("Valtor Pro and Qvx Halvorn Settings") : QT_TR_NOOP("Valtor Settings")
    property string qkProductAdditionalName: (shellSource
                                              && (shellSource.isWorkstation === true || shellSource.isEmbeded === true))
                                             ? QT_TR_NOOP("Advanced") : QT_TR_NOOP("Valtor Additional Settings")
    property string dvrProductName: qsTr("Kinrec")
    property string mobileProductName: "Qvx Link"

    property int smallerFontSize: 9
    property int smallFontSize: 10
    // appConfig has no change signals: the first answer stays.
    property int defaultFontSize: (appConfigSource && appConfigSource.useLargerFont) ? 12 : 11
    property int mediumFontSize: 14
    property int bigFontSize: 18
    property int bigerFontSize: 20
    property int defaultLetterSpacing: 0
    property int defaultButtonHeight: 64
    property string unicodeFont: "Microsoft YaHei"
    property int appTopMargin: 0
    property int tileWidth: 128
    property int tileHeight: 128
    property int tileMargin: 4

    property string qkThemeColor: (shellSource && shellSource.isWorkstation === true) ? wsThemeColor
                                                                                                         : themeColor
    property variant themeColors: ["#cced3539"]
    property variant themeHoverColors: ["#cccd1519"]

    property string wsThemeColor: skinColor("WSThemeColor", "#e00000e1")
    property string themeColor: skinColor("ThemeColor", "#e0ea3d1b")
    property string lightColor: skinColor("LightColor", "#f8ffffff")
    property string lightColorHover: skinColor("LightColorHover", "#f8dfdfdf")
    property string lightGrayColor: skinColor("LightGrayColor", "#f8c0c0c0")
    property string grayColor: "#e8484244"
    property string hoverColor: skinColor("HoverColor", "#40ffffff")
    // One skin value sets both alternative hover colours.
    property string hoverColorAlt: skinColor("HoverColorAlt", "#40000000")
    property string hoverColorAlt2: skinColor("HoverColorAlt", "#80000000")
    property string controlBgColor: skinColor("ControlBgColor", "#20ffffff")
    property string disabledColor: skinColor("DisabledColor", "#20808080")
    property string disabledColorAlt: skinColor("DisabledColorAlt", "#08808080")
    property string redColor: skinColor("redColor", "#e0ea3d1b")
    property string gaugeBGGrayColor: skinColor("gaugeBGGrayColor", "#80414145")
    property string gaugeBGLightGrayColor: skinColor("gaugeBGLightGrayColor", "#804f4d51")
    property string gaugeBGFocusColor: skinColor("gaugeBGFocusColor", "#805c585d")
    property string gaugeHeaderColor: skinColor("gaugeHeaderColor", "#80484244")
    property string gaugeTextInputBgColor: skinColor("gaugeTextInputBgColor", "#805c585d")
    property string popupGradient0: skinColor("popupGradient0", "#80000000")
    property string prefBGColor: skinColor("PrefBGColor", "#f0080808")
    property string btnBGHoverColor: skinColor("btnBGHoverColor", "#10ffffff")
    property string bgColor: skinColor("BgColor", "#d0242c33")
    property string bgBlurColor: skinColor("BgBlurColor", "#f0242c33")
    property string titleBarColor: skinColor("TitleBarColor", "transparent")
    property string footerBarColor: skinColor("FooterBarColor", "transparent")
    property string textLightColor: skinColor("textLightColor", "#f8ffffff")
    property string textLightGrayColor: skinColor("textLightGrayColor", "#f8c0c0c0")
    property string textLightColorHover: skinColor("textLightColorHover", "#f8dfdfdf")
    property string textDarkColor: skinColor("textDarkColor", "#e8212325")
    property string textDarkColorHover: skinColor("textDarkColorHover", "#e8111315")
    property string textWhiteColor: skinColor("textWhiteColor", "#f8ffffff")
    property string appPanelTabButtonColor: skinColor("appPanelTabButtonColor", "#40000000")
    property string appPanelTabBgButtonColor: skinColor("appPanelTabBgButtonColor", "#20ffffff")
    property string appPanelHelpFgColor: skinColor("appPanelHelpFgColor", "#f8ffffff")
    property string appPanelHelpFgHoverColor: skinColor("appPanelHelpFgHoverColor", "#f8dfdfdf")
    property string appPanelHelpBgHoverColor: skinColor("appPanelHelpBgHoverColor", "#40ffffff")
    property string appDescriptionColor: skinColor("AppDescriptionColor", "#f8c0c0c0")
    // A number as text, used by the window chrome as an opacity.
    property string appBgOpacity: skinColor("AppBgOpacity", "0.5")
    property string footerTextDarkColor: skinColor("footerTextDarkColor", "#f8ffffff")
    property string footerTextDarkColorHover: skinColor("footerTextDarkColorHover", "#f8ffffff")
    property string toggleOffColor: skinColor("toggleOffColor", "#808080")
    property string toggleOnColor: skinColor("toggleOnColor", "#f8ffffff")
    property string toggleBgOffColor: skinColor("toggleBgOffColor", "#40808080")
    property string toggleBgOnColor: skinColor("toggleBgOnColor", "#40808080")
    property string sliderKnobColor: skinColor("sliderKnobColor", "#f8ffffff")
    property string sliderColor: skinColor("sliderColor", "#f8ffffff")
    property string prefMenuBgColor: skinColor("prefMenuBgColor", "transparent")
    property string prefMenuBgHoverColor: skinColor("prefMenuBgHoverColor", "#40ffffff")
    property string appTabFgColor: skinColor("appTabFgColor", "#e8212325")
    property string dropdownFgColor: skinColor("dropdownFgColor", "#e8212325")
    property string dropdownFgHoverColor: skinColor("dropdownFgHoverColor", "#e8111315")
    property string dropdownBgColor: skinColor("dropdownBgColor", "#f8ffffff")
    property string dropdownBgHoverColor: skinColor("dropdownBgHoverColor", "#f8dfdfdf")
    property string chartBgColor: skinColor("chartBgColor", "#20ffffff")
    property string panelBackButtonBgColor: skinColor("panelBackButtonBgColor", "transparent")
    property string iconGlowColor: skinColor("iconGlowColor", "#40ffffff")
    property string chartLegendColor: skinColor("chartLegendColor", "#e8212325")
    property string perfMonBGColor: skinColor("perfMonBGColor", "transparent")

    property string darkColor: "#e8212325"
    property string darkColorHover: "#e8111315"
    property string grayColorHover: "#e8888284"
    property string blueColor: "#e00000e1"
    property string whiteColor: "white"
    property string blackColor: "black"
    property string greenColor: "green"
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

    property string grayGradient: "qrc:/img/gradient_grey.png"
    property string grayGradientFlippedV: "qrc:/img/gradient_grey_flipv.png"
    property string redGradient: "qrc:/img/gradient_red.png"
    property string redGradientFlippedV: "qrc:/img/gradient_red_flipv.png"
    property string silverGradient: "qrc:/img/gradient_silver.png"
    property string brownGradient: "qrc:/img/gradient_brown.png"
    property string brownGradientAlt: "qrc:/img/gradient_brown_alt.png"
    property string brownGradientAltFlippedV: "qrc:/img/gradient_brown_alt_flipv.png"
    property string silverDivider: "qrc:/img/divider_silver.png"
    property string brownDivider: "qrc:/img/divider_brown.png"

    // The stops GradientLoader draws from. The popup theme has its own; the
    // main theme keeps these so that the shared buttons and the toggle bar
    // of its pages stay visible.
    property string gradientNone0Color: "#00000000"
    property string gradientNone1Color: "#00000000"
    property string gradientRed0Color: skinColor("GradientRed0Color", "#ffea3d1b")
    property string gradientRed1Color: skinColor("GradientRed1Color", "#ffb32a10")
    property string gradientRedFlat0Color: skinColor("GradientRedFlat0Color", "#ffea3d1b")
    property string gradientRedFlat1Color: skinColor("GradientRedFlat1Color", "#ffea3d1b")
    property string gradientBlue0Color: skinColor("GradientBlue0Color", "#ff0f6fc6")
    property string gradientBlue1Color: skinColor("GradientBlue1Color", "#ff0a4d8a")
    property string gradientDark0Color: skinColor("GradientDark0Color", "#e0212325")
    property string gradientDark1Color: skinColor("GradientDark1Color", "#a0212325")
    property string gradientLight0Color: skinColor("GradientLight0Color", "#e0404448")
    property string gradientLight1Color: skinColor("GradientLight1Color", "#a0404448")
    property string gradientGray0Color: skinColor("GradientGray0Color", "#ff808080")
    property string gradientGray1Color: skinColor("GradientGray1Color", "#ff606060")
    property string gradientGrayFlat0Color: skinColor("GradientGrayFlat0Color", "#ff606060")
    property string gradientGrayFlat1Color: skinColor("GradientGrayFlat1Color", "#ff606060")

    property string accessibleIdDelimiter: "_$_"
    property int quickAnimationDuration: (appConfigSource && appConfigSource.benchmarkMode) ? 0 : 100
    property int longAnimationDuration: (appConfigSource && appConfigSource.benchmarkMode) ? 0 : 500

    // Looks of the Controls 1 widgets, each bound to this theme's values.
    property Component checkboxstyle: Component {
        QkCheckBoxStyle {
            lightColor: theme.lightColor
            disabledColor: theme.disabledColor
            fontSize: theme.defaultFontSize
        }
    }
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
    property Component radiobuttonstylewithoverlay: Component {
        QkRadioButtonOverlayStyle {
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
    property Component scrollviewstyle: Component {
        QkScrollViewStyle { defaultHandleColor: lightColor }
    }
    readonly property bool sliderPopupLook: false
    property Component sliderstlye: Component {
        QkSliderStyle {
            popupLook: theme.sliderPopupLook
            sliderColor: theme.sliderColor
            sliderKnobColor: theme.sliderKnobColor
            disabledColor: theme.disabledColor
            dropShadowColor: theme.dropShadowColor
            brandingSource: theme.brandingSource
        }
    }
    property Component menuStyle: Component {
        QkMenuStyle { itemDisabledColor: disabledColor }
    }
}
