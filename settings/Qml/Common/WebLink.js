.pragma library

// Links come from settings, the news feed and downloaded catalogues: only web
// addresses go to the system's browser, never a local file, a program or a
// custom handler.
function isWebLink(url) {
    return /^https?:\/\/[^\s]+$/i.test(String(url))
}

// Opens a web address in the default browser; anything else is left alone
// with a log line. Returns whether the address was handed on.
function open(url) {
    if (!isWebLink(url)) {
        if (String(url).length > 0)
            console.warn("Ignored a link that is not an http or https address: " + String(url))
        return false
    }
    Qt.openUrlExternally(String(url))
    return true
}
