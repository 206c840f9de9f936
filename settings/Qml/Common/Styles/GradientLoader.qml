import QtQuick 2.3

// A two-stop gradient named by the theme: "none", "red", "redFlat", "blue",
// "dark", "light", "gray" or "grayFlat".
Gradient {
    id: loader
    property string gradientColor: "none"

    function stopColor(index) {
        var theme = (typeof qkstyle !== "undefined" && qkstyle) ? qkstyle.style : null
        var value = theme ? theme["gradient" + gradientColor.charAt(0).toUpperCase() + gradientColor.slice(1) + index + "Color"] : undefined
        return value === undefined ? "#00000000" : value
    }

    GradientStop { position: 0; color: loader.stopColor(0) }
    GradientStop { position: 1; color: loader.stopColor(1) }
}
