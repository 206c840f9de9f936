import QtQuick 2.3
import QtQuick.Window 2.2
import QtTest 1.0
import QkQml 1.0
import QkTest 1.0
import "qrc:/Qml/Common"

// The main window as users see it, in the main theme with this runner's skin:
// the main view with the static banner, and the notification page open, each
// compared with a reference picture in the repository.
Item {
    id: root
    width: 200
    height: 100

    property var shell: FakeLauncherModel { companyName: "Qvx" }
    property var apps: FakeAppViewModel {}
    property var notificationModel: FakeNotificationModel {}
    property var newsfeedModel: FakeNewsFeedModel {}
    property var driverUpdate: FakeDriverUpdateModel {
        currentVersionToDisplay: "21.4"
        actualCurrentVersion: "21.4.1.100"
    }
    property var appConfig: QtObject {
        property bool benchmarkMode: true
        property bool useLargerFont: false
    }

    property var window: null

    TestCase {
        name: "MainWindowLook"
        when: windowShown

        function compareWithReference(item, name) {
            wait(50)
            var actual = referenceImage.artefactDir + "/" + name
            // The window's own frame, drawn by its own render loop.
            grabImage(item).save(actual)
            var differing = referenceImage.differingPixels(actual, referenceImage.referenceDir + "/" + name, 24)
            verify(differing >= 0, "the reference picture " + name + " is missing or of another size")
            // Font rasterising differs a little between machines.
            verify(differing <= item.width * item.height / 200,
                   differing + " pixels differ from the reference; see " + actual)
        }

        function initTestCase() {
            shell.facebookUrl = "https://social.example/fb"
            shell.youtubeUrl = "https://social.example/yt"
            shell.staticBannerUrl = "https://www.example.com/valtor"
            apps.setApps([13, 47, 52], ["Gaming", "Display", "Video"])
            var component = Qt.createComponent("qrc:/Qml/Launcher/Launcher.qml")
            compare(component.status, Component.Ready, component.errorString())
            window = component.createObject(root)
            shell.navigateToDefault()
            shell.visible = true
            shell.show()
            tryVerify(function() { return window.visible }, 5000)
        }

        function test_1_mainView() {
            waitForRendering(window.contentItem)
            compareWithReference(window.contentItem, "MainWindowLook.png")
        }

        function test_2_notificationPage() {
            notificationModel.add(401, "Driver", "A new display was connected.", true, false)
            notificationModel.add(402, "Recording", "The recording was saved to the video folder.\nOpen it from the gallery.", false, false)
            window.showPrefPage = 3
            waitForRendering(window.contentItem)
            compareWithReference(window.contentItem, "NotificationPageLook.png")
        }
    }
}
