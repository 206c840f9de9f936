import QtQuick 2.3
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// The text setting rows: commit order with the fallback text, the trimmed
// analytics value, a page's write over typing, Escape, entries the validator
// refuses, and the secret row's masking, reveal button and tooltip.
Item {
    id: root
    width: 600
    height: 300

    property var shell: FakeShellModel {}
    property var events: []

    QkStyles { id: qkstyle }

    Component {
        id: textComponent
        ComboBoxTextbox {
            width: 400
            label: "Server URL"
            defaultText: "rtmp://"
            analyticsFeatureName: "Server URL"
            analyticsComponentID: "11"
            onActivated: root.events = root.events.concat(["activated:" + textString])
            onEditingFinished: root.events = root.events.concat(["finished"])
        }
    }
    Component {
        id: passwordComponent
        ComboBoxTextBoxPassword {
            width: 400
            label: "Stream key"
            analyticsFeatureName: "Stream key"
            onActivated: root.events = root.events.concat(["activated"])
        }
    }
    Component {
        id: validatorComponent
        ComboBoxTextbox {
            width: 400
            label: "Camera X"
            defaultText: "0"
            textString: "12"
            textMaxLength: 5
            textValidator: IntValidator { bottom: 0; top: 99999 }
        }
    }

    TestCase {
        name: "TextBoxRows"
        when: windowShown

        function make(component, properties) {
            shell.reset()
            root.events = []
            var row = createTemporaryObject(component, root, properties || {})
            verify(row !== null)
            return row
        }
        function field(row) { return findChild(row, "textInput") }
        function typeInto(row, text) {
            mouseClick(row)
            tryVerify(function() { return field(row).activeFocus }, 1000)
            field(row).selectAll()
            keyClick(Qt.Key_Delete)
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function test_emptyEntryCommitsTheFallback() {
            var row = make(textComponent, { textString: "rtmp://old" })
            typeInto(row, "")
            keyClick(Qt.Key_Return)
            compare(field(row).text, "rtmp://")
            compare(row.textString, "rtmp://")
            compare(root.events, ["activated:rtmp://", "finished"], "one commit, whatever ends the edit after it")
            verify(!field(row).activeFocus && !row.activeFocus)
            compare(JSON.stringify(shell.calls[shell.calls.length - 1]),
                    JSON.stringify(["state", "11", "", "Server URL", 8]), "the commit's interaction state")
            compare(shell.calls.filter(function(c) { return c[0] === "data" }).length, 0,
                    "no value without tracking")
        }

        function test_trimmedValueReported() {
            var row = make(textComponent, { enableAnalyticsTracking: true })
            typeInto(row, " rtmp://x.example ")
            keyClick(Qt.Key_Return)
            compare(row.textString, " rtmp://x.example ")
            var data = shell.calls.filter(function(c) { return c[0] === "data" })
            compare(JSON.stringify(data), JSON.stringify([["data", "11", "", "Server URL", "rtmp://x.example"]]))
        }

        function test_invisibleRowCommitsWithoutAnalytics() {
            var row = make(textComponent, { enableAnalyticsTracking: true })
            typeInto(row, "abc")
            shell.reset()
            row.visible = false
            field(row).focus = false
            compare(row.textString, "abc", "leaving the field commits")
            compare(shell.calls.length, 0)
        }

        function test_pageWriteReplacesTyping() {
            var row = make(textComponent, { textString: "a" })
            typeInto(row, "typed")
            row.textString = "written"
            compare(field(row).text, "written")
        }

        function test_escapeRestoresTheValue() {
            var row = make(textComponent, { textString: "kept" })
            typeInto(row, "changed")
            keyClick(Qt.Key_Escape)
            compare(field(row).text, "kept")
            compare(row.textString, "kept")
            verify(!field(row).activeFocus)
        }

        function test_refusedEntryIsNotCommitted() {
            var row = make(validatorComponent)
            typeInto(row, "")
            keyClick(Qt.Key_Return)
            compare(row.textString, "12", "an empty entry is no integer")
            verify(field(row).activeFocus, "Return does nothing")
            typeInto(row, "123456")
            keyClick(Qt.Key_Return)
            compare(row.textString, "12345", "the sixth digit never got in")
        }

        function test_disabledRowTakesNoInput() {
            var row = make(textComponent, { textString: "x", enabled: false })
            mouseClick(row)
            keyClick("y")
            compare(field(row).text, "x")
            var bg = findChild(row, "bg")
            tryVerify(function() { return Qt.colorEqual(bg.color, qkstyle.style.disabledColorAlt) }, 1000)
        }

        function test_secretRowMasksAndReveals() {
            var row = make(passwordComponent)
            typeInto(row, "s3cret")
            compare(field(row).displayText, "******")
            var reveal = findChild(row, "revealbutton")
            mouseClick(reveal)
            compare(row.maskText, false)
            compare(field(row).displayText, "s3cret")
            mouseClick(reveal)
            compare(field(row).displayText, "******")
            keyClick(Qt.Key_Return)
            compare(row.textString, "s3cret")
            compare(root.events, ["activated"])
            compare(row.tooltip, "Stream key", "the tooltip never holds the entry")
            compare(shell.calls.filter(function(c) { return c[0] === "data" }).length, 0)
            verify(JSON.stringify(shell.calls).indexOf("s3cret") === -1, "nothing reported holds the entry")
        }

        function test_secretRowCommitsAnEmptyEntry() {
            var row = make(passwordComponent, { textString: "old" })
            typeInto(row, "")
            keyClick(Qt.Key_Return)
            compare(row.textString, "")
        }
    }
}
