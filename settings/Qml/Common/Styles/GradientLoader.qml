import QtQuick 2.7

// A two-stop vertical gradient whose colours the active theme names. Users
// set gradientColor to one of the eight names below; a colour the theme does
// not declare, or a name that is not one of them, is transparent.
Gradient {
    id: loader

    property var gradientList: {
        var theme = (typeof qkstyle !== "undefined" && qkstyle) ? qkstyle.style : null
        function pair(name) {
            return theme ? [theme["gradient" + name + "0Color"], theme["gradient" + name + "1Color"]]
                         : [undefined, undefined]
        }
        return {
            "none": pair("None"),
            "red": pair("Red"),
            "redFlat": pair("RedFlat"),
            "blue": pair("Blue"),
            "dark": pair("Dark"),
            "light": pair("Light"),
            "gray": pair("Gray"),
            "grayFlat": pair("GrayFlat")
        }
    }
    property string gradientColor: "none"

    function stopColor(index) {
        var entry = gradientList.hasOwnProperty(gradientColor) ? gradientList[gradientColor] : undefined
        return (entry && typeof entry[index] !== "undefined") ? entry[index] : "#00000000"
    }

    GradientStop { position: 0.0; color: loader.stopColor(0) }
    GradientStop { position: 1.0; color: loader.stopColor(1) }
}
