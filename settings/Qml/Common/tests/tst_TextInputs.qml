import QtQuick 2.3
import QtTest 1.0
import QkQml 1.0
import "qrc:/Qml/Common"

// The one-line text box, the growing text area with its length limit, the
// text button and the search field.
Item {
    id: root
    width: 600
    height: 400

    property var launcherWindow: FakeShellWindow {}
    property var shell: FakeShellModel {}

    QkStyles { id: qkstyle }

    Component {
        id: textBoxComponent
        TextBox { width: 200; height: 30; hint: "Type here"; Accessible.name: "Name" }
    }
    Component {
        id: textAreaComponent
        SquareTextArea { width: 300 }
    }
    Component {
        id: textButtonComponent
        TextButton { caption: "Apply" }
    }
    Component {
        id: searchComponent
        Item {
            width: 300
            height: 30
            property alias search: search
            property var requests: []
            SearchButton {
                id: search
                Accessible.name: "Apps"
                onStringChanged: parent.requests = parent.requests.concat([newSearchString])
            }
        }
    }

    TestCase {
        name: "TextInputs"
        when: windowShown

        function init() {
            launcherWindow.reset()
            shell.reset()
            mouseMove(root, 590, 390)
        }

        function child(item, name) {
            var found = findChild(item, name)
            verify(found, name)
            return found
        }

        function test_textBoxHintFollowsTextAndFocus() {
            var box = createTemporaryObject(textBoxComponent, root)
            var hint = child(box, "hintText")
            verify(hint.visible, "empty and unfocused")
            verify(hint.font.italic)
            box.forceActiveFocus()
            verify(child(box, "textInput").activeFocus, "the box hands its focus to the input")
            verify(!hint.visible, "focus hides the hint although the box is empty")
            keyClick(Qt.Key_A)
            compare(box.text, "a")
            root.forceActiveFocus()
            verify(!child(box, "textInput").activeFocus)
            verify(!hint.visible, "text keeps the hint hidden after the focus left")
            box.text = ""
            verify(hint.visible)
        }

        function test_textBoxMarginsAndAccessibleName() {
            var box = createTemporaryObject(textBoxComponent, root)
            var input = child(box, "textInput")
            compare(input.x, 0)
            compare(input.y, 8)
            compare(input.width, 200 - 8)
            compare(input.height, 30 - 16)
            box.textLeftMargin = 16
            compare(input.x, 16)
            compare(child(box, "hintText").x, 16)
            box.text = "abc"
            compare(input.Accessible.name, "Name text input_$_abc")
        }

        function test_textBoxClickPlacesFocusAndReturnClicks() {
            var box = createTemporaryObject(textBoxComponent, root)
            var clicks = 0
            box.buttonClicked.connect(function() { clicks += 1 })
            mouseClick(box, 50, 15)
            verify(child(box, "textInput").activeFocus)
            keyClick(Qt.Key_B)
            compare(box.text, "b")
            keyClick(Qt.Key_Return)
            compare(clicks, 1, "keys the input leaves reach the button")
        }

        function test_textAreaLimit_data() {
            return [
                { tag: "typing the 201st character", start: 200, caret: 200, insert: "x", text: "", caretAfter: 200 },
                { tag: "paste inside keeps the head", start: 190, caret: 10, insert: "PPPPPPPPPPPPPPPPPPPP", caretAfter: 30 },
                { tag: "last unit accepted", start: 199, caret: 199, insert: "y", caretAfter: 200 },
            ]
        }

        function test_textAreaLimit(data) {
            var area = createTemporaryObject(textAreaComponent, root)
            var input = child(area, "textArea1")
            var old = ""
            for (var i = 0; i < data.start; ++i)
                old += String.fromCharCode(97 + i % 26)
            area.text = old
            input.forceActiveFocus()
            input.cursorPosition = data.caret
            if (data.insert.length === 1)
                keyClick(data.insert)
            else
                input.insert(data.caret, data.insert)
            var combined = old.substring(0, data.caret) + data.insert + old.substring(data.caret)
            compare(area.text.length, Math.min(200, combined.length))
            compare(area.text, combined.substring(0, 200))
            compare(input.cursorPosition, data.caretAfter)
        }

        function test_textAreaPageTextIsCutAndHeightGrows() {
            var area = createTemporaryObject(textAreaComponent, root, { maxLength: 10 })
            area.text = "0123456789abc"
            compare(area.text, "0123456789")
            var input = child(area, "textArea1")
            var oneLine = area.implicitHeight
            compare(oneLine, input.height + 16)
            area.maxLength = 400
            var words = ""
            for (var i = 0; i < 60; ++i)
                words += "word "
            area.text = words
            verify(area.implicitHeight > oneLine, "the area grows as the text wraps")
            compare(area.implicitHeight, input.height + 16)
        }

        function test_textAreaHoverColour() {
            var area = createTemporaryObject(textAreaComponent, root, { bgColor: "#ff102030", bgHoverColor: "#ff405060" })
            area.text = "x"
            var bg = child(area, "bgRect")
            verify(Qt.colorEqual(bg.color, "#ff102030"))
            mouseMove(area, 5, 5)
            tryVerify(function() { return Qt.colorEqual(bg.color, "#ff405060") }, 1000)
        }

        function test_textButtonWidthBorderAndDisabledLook() {
            var button = createTemporaryObject(textButtonComponent, root)
            var measure = button.implicitWidth - 32
            verify(measure > 0)
            button.caption = ""
            compare(button.implicitWidth, 32)
            compare(button.height, 24)
            compare(button.tooltip, "")
            button.caption = "Apply"
            compare(button.tooltip, "Apply")
            var bg = child(button, "bgRect")
            compare(bg.border.width, 1)
            verify(Qt.colorEqual(bg.border.color, qkstyle.style.hoverColor))
            button.hasBorder = false
            compare(bg.border.width, 0)
            button.enabled = false
            tryVerify(function() { return Qt.colorEqual(bg.color, qkstyle.style.disabledColor) }, 1000)
            verify(Qt.colorEqual(child(button, "textCaption").color, button.fgColor), "the caption keeps its colour")
        }

        function test_textButtonHoverColours() {
            var button = createTemporaryObject(textButtonComponent, root, { bgColor: "#ff000010", bgHoverColor: "#ff000020",
                                                                            fgColor: "#ff000030", fgHoverColor: "#ff000040" })
            mouseMove(button, 5, 5)
            verify(button.isButtonHover)
            verify(Qt.colorEqual(child(button, "textCaption").color, "#ff000040"))
            tryVerify(function() { return Qt.colorEqual(child(button, "bgRect").color, "#ff000020") }, 1000)
            verify(Qt.colorEqual(child(button, "bgRect").border.color, qkstyle.style.hoverColor), "the border ignores hover")
        }

        function test_searchRequests() {
            var host = createTemporaryObject(searchComponent, root)
            var field = child(host, "searchTextBox")
            compare(host.search.height, 30)
            compare(field.width, 270)
            field.forceActiveFocus()
            keyClick(Qt.Key_G)
            keyClick(Qt.Key_O)
            wait(50)
            compare(host.requests, [], "typing alone asks for nothing")
            keyClick(Qt.Key_Return)
            compare(host.requests, ["go"])
            host.search.searchString = ""
            mouseClick(child(host, "searchIcon"))
            compare(host.requests, ["go", ""], "an empty text is reported too")
            compare(field.Accessible.name, "Apps search text box")
            compare(child(host, "searchIcon").Accessible.name, "Apps search button")
            host.search.visible = false
            verify(field.Accessible.ignored)
            verify(child(host, "searchIcon").Accessible.ignored)
        }
    }
}
