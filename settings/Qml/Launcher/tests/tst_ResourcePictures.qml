import QtQuick 2.3
import QtTest 1.0

// Every picture the main window's pages and the themes name is in the
// application's resource package at its path, and is a picture; so is the
// in-game header's font.
Item {
    id: root

    TestCase {
        name: "ResourcePictures"

        function test_picture_data() {
            var paths = ["check-icon.png", "exit-icon.png", "reset-icon.png", "chevrondown-icon.png", "alert-icon.png",
                         "icon_qk.ico", "goto-icon.png", "info-icon.png", "discard-icon.png", "checkbox-checked.png",
                         "checkbox-uncheck.png", "radio-icon.png", "radio-selected-icon.png",
                         "static_newsfeed_background.jpg", "static_newsfeed_foreground_valtor.png", "warning-icon.png",
                         "preferences-icon.png", "notification-icon.png", "mobile-icon.png", "youku-icon.png",
                         "wechat-icon.png", "sinaweibo_icon.png", "facebook-icon.png", "twitter-icon.png",
                         "google-icon.png", "youtube-icon.png", "insta-icon.png", "pin-icon.png", "vornel-social.png",
                         "gradient_grey.png", "gradient_grey_flipv.png", "gradient_red.png", "gradient_red_flipv.png",
                         "gradient_silver.png", "gradient_brown.png", "gradient_brown_alt.png",
                         "gradient_brown_alt_flipv.png", "divider_silver.png", "divider_brown.png"]
            var rows = []
            for (var i = 0; i < paths.length; ++i)
                rows.push({ tag: paths[i], path: "qrc:/img/" + paths[i] })
            return rows
        }

        function test_picture(data) {
            var img = Qt.createQmlObject("import QtQuick 2.3; Image {}", root)
            img.source = data.path
            tryCompare(img, "status", Image.Ready, 5000)
            verify(img.sourceSize.width > 0 && img.sourceSize.height > 0)
            img.destroy()
        }

        // The in-game header's face loads from its resource path.
        function test_headerFont() {
            var loader = Qt.createQmlObject("import QtQuick 2.3; FontLoader { source: 'qrc:/font/QVXJLQ.ttf' }", root)
            tryCompare(loader, "status", FontLoader.Ready, 5000)
            verify(loader.name.length > 0)
            loader.destroy()
        }
    }
}
