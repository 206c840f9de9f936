import QtQuick 2.3
import QtTest 1.0
import "qrc:/Qml/Common/WebLink.js" as WebLink

// Links come from settings, the news feed and downloaded catalogues: only http
// and https addresses reach the system's browser.
TestCase {
    name: "WebLinks"

    function test_scheme_data() {
        return [
            { tag: "https", url: "https://news.example/item?id=1", web: true },
            { tag: "http", url: "http://www.example.com/", web: true },
            { tag: "upper case scheme", url: "HTTPS://www.example.com/", web: true },
            { tag: "local file", url: "file:///usr/bin/xterm", web: false },
            { tag: "script", url: "javascript:alert(1)", web: false },
            { tag: "custom handler", url: "steam://run/1", web: false },
            { tag: "scheme-less path", url: "/bin/sh", web: false },
            { tag: "embedded blank", url: "https://a.example/ x", web: false },
            { tag: "empty", url: "", web: false },
            { tag: "undefined", url: undefined, web: false },
        ]
    }

    function test_scheme(data) {
        compare(WebLink.isWebLink(data.url), data.web)
    }

    function test_refusedLinkIsLogged() {
        ignoreWarning("Ignored a link that is not an http or https address: file:///etc/passwd")
        compare(WebLink.open("file:///etc/passwd"), false)
    }
}
