import QtQuick 2.3
import QtQuick.Controls 1.2
import QtQuick.Window 2.2
import QtWebEngine 1.4

// The sign-in window of an outside streaming or social service: a modal
// window around one web view that shows the service's authorisation page and
// asks `browserModel` after every address change whether the sign-in has
// reached its end, closing itself when the model says so.
//
// Only https pages (and about:blank) are loaded, and a page whose
// certificate the web engine cannot verify is refused: the pages take the
// user's password. Pop-ups of the service's pages open one level deep, in
// secondary windows of this one. `browserClosed()` is called once, however
// the window closes.
Window {
    id: webAuthWindow

    property int serverID: 0
    property bool closedReported: false
    property Component windowComponent: Component {
        Window {
            id: newWindow
            property alias webView: webView_
            width: 640
            height: 480
            visible: true
            onClosing: newWindow.destroy()

            WebEngineView {
                id: webView_
                objectName: "popupWebView"
                anchors.fill: parent
                onWindowCloseRequested: newWindow.close()
                onNavigationRequested: webAuthWindow.screenNavigation(request)
                onCertificateError: webAuthWindow.refuseCertificate(error)
                // One level deep: a pop-up's own pop-ups are not opened.
                onNewViewRequested: console.warn("WebBrowserPopupDialog2: refused a pop-up of a pop-up")
            }
        }
    }

    // The schemes a sign-in page may use; anything else is refused.
    function isAllowedAddress(address) {
        var text = String(address)
        return text.indexOf("https://") === 0 || text === "about:blank"
    }

    function screenNavigation(request) {
        if (!isAllowedAddress(request.url)) {
            console.warn("WebBrowserPopupDialog2: refused a page that is not https: " + request.url)
            request.action = WebEngineNavigationRequest.IgnoreRequest
        }
    }

    function refuseCertificate(error) {
        console.warn("WebBrowserPopupDialog2: refused a page whose certificate is not trusted: " + error.url + " ("
                     + error.description + ")")
        error.rejectCertificate()
    }

    function showWebPage(myurl, lang) {
        myweb.profile.httpAcceptLanguage = lang
        if (!isAllowedAddress(myurl)) {
            console.warn("WebBrowserPopupDialog2: refused a page that is not https: " + myurl)
            return
        }
        myweb.url = myurl
    }

    visible: true
    width: 800
    height: 600
    modality: Qt.ApplicationModal
    flags: Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint

    onClosing: {
        if (myweb)
            myweb.destroy()
        if (!closedReported) {
            closedReported = true
            browserModel.browserClosed()
        }
    }

    WebEngineView {
        id: myweb
        objectName: "mywebObject"
        anchors.fill: parent

        onUrlChanged: {
            // A refused or empty address is no step of the sign-in.
            if (!webAuthWindow.isAllowedAddress(url) || String(url) === "about:blank")
                return
            if (browserModel.getBrowserNavigationState(String(url), title))
                webAuthWindow.close()
        }
        onNavigationRequested: webAuthWindow.screenNavigation(request)
        onCertificateError: webAuthWindow.refuseCertificate(error)
        onNewViewRequested: {
            var popup = windowComponent.createObject(webAuthWindow)
            request.openIn(popup.webView)
        }
        onWindowCloseRequested: webAuthWindow.close()
    }
}
