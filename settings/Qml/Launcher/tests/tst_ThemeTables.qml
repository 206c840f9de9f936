import QtQuick 2.3
import QtTest 1.0
import QkQml 1.0
import QkTest 1.0
import "qrc:/Qml/Common"
import "qrc:/Qml/Common/Styles"

// The two theme objects: names by product type, fonts, durations, brandable
// colours with the skin's keys in any letter case, and the values each theme
// declares or lacks. This runner's skin sets "HoverColor", "HoverColor_3" and
// "hOVERcOLORaLT".
Item {
    id: root

    property var shell: FakeLauncherModel {}
    property var appConfig: QtObject {
        property bool benchmarkMode: false
        property bool useLargerFont: false
    }

    Style1 { id: style1 }
    Style3 { id: style3 }

    Component { id: style1Component; Style1 {} }
    Component { id: style3Component; Style3 {} }

    TestCase {
        name: "ThemeTables"

        function init() {
            shell.isWorkstation = false
            shell.isEmbeded = false
        }

        function test_names_data() {
            return [
                { tag: "consumer", ws: false, embedded: false, name1: "Valtor Settings", name3: "VALTOR SETTINGS 3",
                  additional: "Valtor Additional Settings", accent: "themeColor" },
                { tag: "workstation", ws: true, embedded: false, name1: "Valtor Pro and Qvx Halvorn Settings",
                  name3: "VALTOR PRO AND QVX HALVORN SETTINGS 3", additional: "Advanced", accent: "wsThemeColor" },
                { tag: "embedded", ws: false, embedded: true, name1: "Valtor Settings", name3: "VALTOR SETTINGS 3",
                  additional: "Advanced", accent: "themeColor" },
            ]
        }

        // A change of the product type at run time reaches both themes at once.
        function test_names(data) {
            shell.isWorkstation = data.ws
            shell.isEmbeded = data.embedded
            compare(style1.qkProductName, data.name1)
            compare(style3.qkProductName, data.name3)
            compare(style1.qkProductAdditionalName, data.additional)
            compare(style3.qkProductAdditionalName, data.additional)
            compare(style1.qkThemeColor, style1[data.accent])
            compare(style3.qkThemeColor, style3[data.accent])
        }

        function test_accentDefaults() {
            compare(style1.themeColor, "#e0ea3d1b")
            compare(style1.wsThemeColor, "#e00000e1")
            shell.isWorkstation = true
            compare(style1.qkThemeColor, "#e00000e1")
        }

        function test_fonts_data() {
            return [
                { tag: "western", larger: false, size1: 11 },
                { tag: "ja", larger: true, size1: 12 },
            ]
        }

        // appConfig has no change signals: each theme object keeps the size it
        // was made with.
        function test_fonts(data) {
            appConfig.useLargerFont = data.larger
            var s1 = createTemporaryObject(style1Component, root)
            var s3 = createTemporaryObject(style3Component, root)
            compare(s1.defaultFontSize, data.size1)
            compare(s3.defaultFontSize, 16)
            compare(s1.defaultLetterSpacing, 0)
            compare(s3.defaultLetterSpacing, 0.5)
            appConfig.useLargerFont = false
        }

        function test_durations_data() {
            return [{ tag: "normal", bench: false, quick: 100, long: 500 }, { tag: "benchmark", bench: true, quick: 0, long: 0 }]
        }

        function test_durations(data) {
            appConfig.benchmarkMode = data.bench
            var themes = [createTemporaryObject(style1Component, root), createTemporaryObject(style3Component, root)]
            for (var i = 0; i < 2; ++i) {
                compare(themes[i].quickAnimationDuration, data.quick)
                compare(themes[i].longAnimationDuration, data.long)
            }
            appConfig.benchmarkMode = false
        }

        // One skin value sets both alternative hover colours of the main theme;
        // the popup theme's key ends in "_3" and keeps its defaults.
        function test_skinOverride() {
            compare(style1.hoverColor, "#ff00ff00")
            compare(style3.hoverColor, "#ff0000ff")
            compare(style1.hoverColorAlt, "#ff123456")
            compare(style1.hoverColorAlt2, "#ff123456")
            compare(style3.hoverColorAlt, "#40000000")
            compare(style3.hoverColorAlt2, "#80000000")
        }

        function test_values_data() {
            return [
                { tag: "lightColor", p: "lightColor", v1: "#f8ffffff", v3: "#ffffff" },
                { tag: "grayColor", p: "grayColor", v1: "#e8484244", v3: "#80eceff1" },
                { tag: "redColor", p: "redColor", v1: "#e0ea3d1b", v3: "#ffdd0833" },
                { tag: "prefBGColor", p: "prefBGColor", v1: "#f0080808", v3: "#f0080808" },
                { tag: "bgColor", p: "bgColor", v1: "#d0242c33", v3: "#d0000000" },
                { tag: "footerBarColor", p: "footerBarColor", v1: "transparent", v3: "transparent" },
                { tag: "appBgOpacity", p: "appBgOpacity", v1: "0.5", v3: undefined },
                { tag: "footerTextDarkColor", p: "footerTextDarkColor", v1: "#f8ffffff", v3: undefined },
                { tag: "prefMenuBgHoverColor", p: "prefMenuBgHoverColor", v1: "#40ffffff", v3: undefined },
                { tag: "iconGlowColor", p: "iconGlowColor", v1: "#40ffffff", v3: "#40ffffff" },
                { tag: "toggleKnobColor", p: "toggleKnobColor", v1: undefined, v3: "#ffffff" },
                { tag: "darkColorHover", p: "darkColorHover", v1: "#e8111315", v3: "#19eceff1" },
                { tag: "blueColor", p: "blueColor", v1: "#e00000e1", v3: "#ff448aff" },
                { tag: "tealColor", p: "tealColor", v1: undefined, v3: "#ff26a69a" },
                { tag: "preloadGradient", p: "preloadGradient", v1: "#d0d4d8", v3: "#d0d4d8" },
                { tag: "gradientRed0Color", p: "gradientRed0Color", v1: "#ffea3d1b", v3: "#E40D0E" },
                { tag: "gradientLight0Color", p: "gradientLight0Color", v1: "#e0404448", v3: "#0fffffff" },
                { tag: "grayGradientFlippedV", p: "grayGradientFlippedV", v1: "qrc:/img/gradient_grey_flipv.png", v3: undefined },
                { tag: "brownDivider", p: "brownDivider", v1: "qrc:/img/divider_brown.png", v3: undefined },
                { tag: "mediumFontSize", p: "mediumFontSize", v1: 14, v3: undefined },
                { tag: "bigerFontSize", p: "bigerFontSize", v1: 20, v3: undefined },
                { tag: "tileMargin", p: "tileMargin", v1: 4, v3: undefined },
                { tag: "dvrProductName", p: "dvrProductName", v1: "Kinrec", v3: "Kinrec" },
                { tag: "mobileProductName", p: "mobileProductName", v1: "Qvx Link", v3: "Qvx Link" },
                { tag: "accessibleIdDelimiter", p: "accessibleIdDelimiter", v1: "_$_", v3: "_$_" },
            ]
        }

        function test_values(data) {
            compare(style1[data.p], data.v1)
            compare(style3[data.p], data.v3)
        }

        function test_lists() {
            compare(style1.themeColors.length, 1)
            compare(style1.themeHoverColors.length, 1)
            compare(style1.themeColors[0], "#cced3539")
            compare(style3.themeHoverColors[0], "#cccd1519")
            compare(style3.displayPickerColors.length, 6)
            compare(style3.gpuPickerColors, style3.displayPickerColors)
            compare(style1.displayPickerColors, undefined)
        }

        function test_controlStyles() {
            var both = ["checkboxstyle", "togglestyle", "radiobuttonstyle", "textfieldstyle", "scrollviewstyle",
                        "sliderstlye", "menuStyle"]
            for (var i = 0; i < both.length; ++i) {
                verify(style1[both[i]] !== undefined && style1[both[i]] !== null, both[i])
                verify(style3[both[i]] !== undefined && style3[both[i]] !== null, both[i])
            }
            verify(style1.radiobuttonstylewithoverlay !== undefined)
            compare(style3.radiobuttonstylewithoverlay, undefined)
        }

        // Each picture the theme names is in the resource package.
        function test_imagesExist() {
            var names = ["grayGradient", "grayGradientFlippedV", "redGradient", "redGradientFlippedV", "silverGradient",
                         "brownGradient", "brownGradientAlt", "brownGradientAltFlippedV", "silverDivider", "brownDivider"]
            for (var i = 0; i < names.length; ++i) {
                var img = Qt.createQmlObject("import QtQuick 2.3; Image { source: \"" + style1[names[i]] + "\" }", root)
                compare(img.status, Image.Ready, names[i])
                img.destroy()
            }
        }
    }
}
