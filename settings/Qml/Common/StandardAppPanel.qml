import QtQuick 2.3
import QtQuick.Controls 1.2
import QtGraphicalEffects 1.0
import "Animation"

// The frame of every feature page: a one-line description that expands in
// place into the page's help, up to six action buttons sharing the line, the
// page's own content below, and the page's message dialog over all of it but
// the page strip. The panel changes no setting; pages react to its signals.
RoundedPanel {
    id: rootPanel

    property string fgColor: qkstyle.style.appDescriptionColor
    property string bgImage: ""
    property string trContext: ""
    property string appDescription
    property int titleBarHeight: 44
    // One flag serves every panel of the window.
    property bool showHelp: typeof shell !== "undefined" && shell ? shell.showHelp === true : false
    property string customButtonText: ""
    property string customButton2Text: ""
    property string customButton3Text: ""
    property bool showDialogPopup: false
    property string appIcon
    property string appTitle
    property bool appIconColor: false
    property alias pageModel: pageMenuDropDown.model
    property alias pageModelTextRole: pageMenuDropDown.textRole
    property alias currentPageIdx: pageMenuDropDown.currentIndex
    property bool showPageSelector: pageModel !== undefined && pageModel !== null

    property alias showDefaultButton: defaultButton.visible
    property alias showApplyButton: applyButton.visible
    property alias showDiscardButton: discardButton.visible
    property alias showCustomButton: customButton.visible
    property alias showCustomButton2: customButton2.visible
    property alias showCustomButton3: customButton3.visible
    property alias customButtonIcon: customButton.icon
    property alias customButton2Icon: customButton2.icon
    property alias customButton3Icon: customButton3.icon
    property alias defaultButton: defaultButton
    property alias applyButton: applyButton
    property alias discardButton: discardButton
    property alias customButton: customButton
    property alias customButton2: customButton2
    property alias customButton3: customButton3
    property alias dialogText: dialogBox.dialogText
    property alias dialogIcon: dialogBox.dialogIcon
    property alias dialogButton1Text: dialogBox.dialogButton1Text
    property alias dialogButton1Icon: dialogBox.dialogButton1Icon
    property alias dialogButton2Text: dialogBox.dialogButton2Text
    property alias dialogButton2Icon: dialogBox.dialogButton2Icon
    property alias accesibleID1: dialogBox.accesibleID1
    property alias accesibleID2: dialogBox.accesibleID2
    property alias dialogColor: dialogBox.color
    default property alias contents: pageArea.children

    signal expandButtonClicked()
    signal customButton3Clicked()
    signal customButton2Clicked()
    signal customButtonClicked()
    signal applyButtonClicked()
    signal discardButtonClicked()
    signal defaultButtonClicked()
    signal dialogButton1Clicked()
    signal dialogButton2Clicked()
    signal pageIndexChanged(int pageIndex)
    signal pageMenuClicked(int index)

    function showDialog() {
        dialogBox.showDialog()
    }

    function hideDialog() {
        dialogBox.hideDialog()
    }

    // The help never takes more than the window's logical height less 300;
    // a longer text scrolls.
    function descriptionHeight() {
        var h = titleBarHeight
        if (showHelp)
            h = 16 + descriptionText.height + descriptionMoreButton.height + 8
        var window = (typeof launcherWindow !== "undefined" && launcherWindow) ? launcherWindow : null
        if (!window || !window.dpi)
            return h
        return Math.min(window.height / window.dpi - 300, h)
    }

    onExpandButtonClicked: {
        if (typeof shell !== "undefined" && shell)
            shell.toggleShowHelp(!showHelp)
    }

    onShowDialogPopupChanged: {
        if (showDialogPopup)
            dialogBox.showDialog()
        else
            dialogBox.hideDialog()
    }

    rounded: false
    hasShadow: false
    contentClip: false

    QkStyles { id: qkstyle }

    // Common look of the six action buttons.
    component ActionButton: SquareButton {
        height: buttonRow.height
        width: buttonRow.shrinkButtons ? buttonRow.width / buttonRow.visibleChildren.length : undefined
        captionFont.bold: false
        captionFont.pixelSize: qkstyle.style.defaultFontSize
        fgColor: qkstyle.style.appPanelHelpFgColor
        fgHoverColor: qkstyle.style.appPanelHelpFgHoverColor
        bgHoverColor: qkstyle.style.appPanelHelpBgHoverColor
        showCaptionOnRight: true
        hideCaptionIfTooLong: true
        rounded: false
        hasShadow: false
        iconColorOverlay: false
        iconSize: 16
        visible: false
        Accessible.role: Accessible.Button
        Accessible.ignored: !visible || opacity === 0
    }

    Rectangle {
        id: pageBg
        anchors.fill: parent
        color: "transparent"

        Image {
            anchors.fill: parent
            source: rootPanel.bgImage
            fillMode: Image.PreserveAspectCrop
            opacity: 0.2
        }
    }

    // The page strip: one button per sub-page. The panel only keeps the
    // selected index; the page swaps its own content on the signals.
    HorizontalScrollPanel {
        id: pageBox
        objectName: "pageBox"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        visible: rootPanel.showPageSelector && pageMenuDropDown.count > 1
        height: visible ? 40 : 0
        anchors.topMargin: visible ? 4 : 0
        contentHeight: height
        contentWidth: pageRow.childrenRect.width
        arrowBgColor: qkstyle.style.arrowBGColor
        arrowBgHoverColor: qkstyle.style.arrowBGHoverColor
        arrowBgImage: ""
        Accessible.name: rootPanel.Accessible.name + " - page button scroll panel"
        Accessible.ignored: !visible || opacity === 0

        Row {
            id: pageRow
            objectName: "pageRow"
            height: pageBox.height

            Repeater {
                id: pageMenuDropDown
                objectName: "pageMenuDropDown"

                property string textRole: ""
                property int currentIndex: 0

                // The display name of an entry: through the model's own get()
                // where it has one, by indexing otherwise, and through the
                // text role when one is set.
                function getModelText(index) {
                    if (!model)
                        return ""
                    var entry = typeof model.get === "function" ? model.get(index) : model[index]
                    var text = textRole !== "" ? (entry === undefined || entry === null ? undefined : entry[textRole])
                                               : entry
                    return text === undefined ? "" : text
                }

                // A new list keeps the selection inside it (-1 for an empty
                // list), so a page never reads an index past its entries.
                // The model's own count: the delegates' count passes through 0
                // while a list is replaced.
                function entryCount() {
                    if (typeof model.count === "number")
                        return model.count
                    return model.length !== undefined ? model.length : 0
                }
                function clampCurrentIndex() {
                    if (!model)
                        return
                    var entries = entryCount()
                    var clamped = entries === 0 ? -1 : Math.min(Math.max(currentIndex, 0), entries - 1)
                    if (clamped !== currentIndex)
                        currentIndex = clamped
                }

                onCountChanged: clampCurrentIndex()
                onModelChanged: clampCurrentIndex()
                onCurrentIndexChanged: rootPanel.pageIndexChanged(currentIndex)

                delegate: pageButtonDelegate
            }
        }
    }

    Component {
        id: pageButtonDelegate
        Item {
            height: pageBox.height
            width: pageButton.width + 2

            TextButton {
                id: pageButton
                objectName: "pageButton" + index
                // Loose on purpose: the index may arrive as a string.
                readonly property bool selected: index == pageMenuDropDown.currentIndex
                x: 1
                height: pageBox.height
                // By the entry count, which models offering get() and count
                // have as well as arrays.
                width: Math.max(100, rootPanel.width / Math.max(1, pageMenuDropDown.count) - 2)
                caption: qsTranslate(rootPanel.trContext, pageMenuDropDown.getModelText(index))
                captionWrapMode: Text.WordWrap
                captionElide: Text.ElideRight
                captionMaxLineCount: 2
                rounded: false
                hasShadow: false
                hasBorder: false
                fgColor: selected ? qkstyle.style.textWhiteColor : qkstyle.style.textLightColor
                fgHoverColor: qkstyle.style.textWhiteColor
                bgColor: selected ? qkstyle.style.qkThemeColor : qkstyle.style.appPanelTabButtonColor
                bgHoverColor: selected ? qkstyle.style.qkThemeColor : qkstyle.style.appPanelTabBgButtonColor
                activeFocusOnTab: true
                Accessible.name: rootPanel.Accessible.name + " page button - " + index
                                 + qkstyle.style.accessibleIdDelimiter + Accessible.description
                Accessible.description: pageMenuDropDown.getModelText(index)
                Accessible.role: Accessible.Button
                Accessible.ignored: !visible || opacity === 0
                Accessible.onPressAction: buttonClicked()

                onButtonClicked: {
                    if (typeof shell !== "undefined" && shell)
                        shell.toggleShowHelp(false)
                    pageMenuDropDown.currentIndex = index
                    rootPanel.pageMenuClicked(index)
                }
            }
        }
    }

    Item {
        id: mainArea
        objectName: "mainArea"
        anchors.top: pageBox.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Rectangle {
            id: descriptionBox
            objectName: "descriptionBox"
            color: "transparent"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            height: rootPanel.descriptionHeight()
            Behavior on height {
                LongNumberAnimation {}
            }

            QkText {
                id: descriptionTextHidden
                objectName: "descriptionTextHidden"
                visible: false
                font: descriptionText.font
                text: descriptionText.text
                textFormat: Text.AutoText
            }

            ScrollView {
                id: descriptionScroll
                objectName: "descriptionScroll"
                style: qkstyle.style.scrollviewstyle
                activeFocusOnTab: false
                flickableItem.interactive: true
                flickableItem.boundsBehavior: Flickable.StopAtBounds
                horizontalScrollBarPolicy: Qt.ScrollBarAlwaysOff
                anchors.left: descriptionBox.left
                anchors.leftMargin: 16
                anchors.right: rootPanel.showHelp ? descriptionBox.right : descriptionMoreButton.left
                anchors.rightMargin: 8
                anchors.top: descriptionBox.top
                anchors.topMargin: rootPanel.showHelp ? 16 : 0
                anchors.bottom: rootPanel.showHelp ? descriptionMoreButton.top : descriptionBox.bottom

                Accessible.name: rootPanel.Accessible.name + " - description scrollbar"
                Accessible.role: Accessible.ScrollBar
                Accessible.ignored: !visible || opacity === 0
                Accessible.onIncreaseAction: flickableItem.contentY = flickableItem.contentY + 10
                Accessible.onDecreaseAction: flickableItem.contentY = flickableItem.contentY - 10

                QkText {
                    id: descriptionText
                    objectName: "descriptionText"
                    property bool fullText: rootPanel.showHelp
                    width: descriptionScroll.viewport.width
                    // Undefined resets the height and the line limit: the
                    // expanded help shows all its lines.
                    height: fullText ? undefined : rootPanel.titleBarHeight
                    verticalAlignment: fullText ? Text.AlignTop : Text.AlignVCenter
                    maximumLineCount: fullText ? undefined : 1
                    font.pixelSize: qkstyle.style.defaultFontSize
                    lineHeight: 1.1
                    color: rootPanel.fgColor
                    text: rootPanel.appDescription
                    textFormat: Text.AutoText
                    wrapMode: Text.WordWrap
                    elide: Text.ElideRight

                    Accessible.name: rootPanel.Accessible.name + " - description - " + rootPanel.appDescription
                    Accessible.description: text
                    Accessible.ignored: !visible || opacity === 0
                }
            }

            TextButton {
                id: descriptionMoreButton
                objectName: "descriptionMoreButton"
                height: rootPanel.titleBarHeight
                anchors.top: buttonRow.top
                anchors.right: buttonRow.left
                bgColor: "transparent"
                fgColor: qkstyle.style.appPanelHelpFgColor
                fgHoverColor: qkstyle.style.appPanelHelpFgHoverColor
                bgHoverColor: qkstyle.style.appPanelHelpBgHoverColor
                hasBorder: false
                caption: rootPanel.showHelp ? qsTr("less...") : qsTr("more...")
                visible: rootPanel.showHelp || descriptionTextHidden.paintedWidth > descriptionText.width
                         || descriptionTextHidden.lineCount > 1
                onButtonClicked: rootPanel.expandButtonClicked()

                Accessible.name: rootPanel.Accessible.name + " - description more/less button"
                                 + qkstyle.style.accessibleIdDelimiter + Accessible.description
                Accessible.description: rootPanel.Accessible.description
                Accessible.role: Accessible.Button
                Accessible.ignored: !visible || opacity === 0
            }

            Row {
                id: buttonRow
                objectName: "buttonRow"

                property int desiredWidth: {
                    var sum = 0
                    for (var i = 0; i < children.length; ++i) {
                        if (children[i].visible)
                            sum += children[i].implicitWidth
                    }
                    return sum
                }
                // The more button counts even while hidden, so the line
                // does not jump when it appears.
                property int maxWidth: descriptionBox.width - descriptionMoreButton.width - 250
                property bool shrinkButtons: maxWidth < desiredWidth

                anchors.right: descriptionBox.right
                height: rootPanel.titleBarHeight
                width: Math.min(maxWidth, desiredWidth)
                y: rootPanel.showHelp ? descriptionBox.height - height : 0

                ActionButton {
                    id: customButton3
                    objectName: "customButton3"
                    caption: qsTranslate(rootPanel.trContext, rootPanel.customButton3Text)
                    icon: "qrc:/img/info-icon.png"
                    opacity: enabled ? 1.0 : 0.5
                    Accessible.name: rootPanel.Accessible.name + " - custom button - " + rootPanel.customButton3Text
                    onButtonClicked: rootPanel.customButton3Clicked()
                }
                ActionButton {
                    id: customButton2
                    objectName: "customButton2"
                    caption: qsTranslate(rootPanel.trContext, rootPanel.customButton2Text)
                    icon: "qrc:/img/info-icon.png"
                    opacity: enabled ? 1.0 : 0.5
                    Accessible.name: rootPanel.Accessible.name + " - custom button - " + rootPanel.customButton2Text
                    onButtonClicked: rootPanel.customButton2Clicked()
                }
                ActionButton {
                    id: customButton
                    objectName: "customButton"
                    caption: qsTranslate(rootPanel.trContext, rootPanel.customButtonText)
                    icon: "qrc:/img/info-icon.png"
                    opacity: enabled ? 1.0 : 0.5
                    Accessible.name: rootPanel.Accessible.name + " - custom button - " + rootPanel.customButtonText
                    onButtonClicked: rootPanel.customButtonClicked()
                }
                ActionButton {
                    id: applyButton
                    objectName: "applyButton"
                    caption: qsTr("Apply")
                    icon: "qrc:/img/check-icon.png"
                    Accessible.name: rootPanel.Accessible.name + " - apply button"
                    onButtonClicked: rootPanel.applyButtonClicked()
                }
                ActionButton {
                    id: discardButton
                    objectName: "discardButton"
                    caption: qsTr("Discard")
                    icon: "qrc:/img/discard-icon.png"
                    Accessible.name: rootPanel.Accessible.name + " - discard button"
                    onButtonClicked: rootPanel.discardButtonClicked()
                }
                ActionButton {
                    id: defaultButton
                    objectName: "defaultButton"
                    caption: qsTr("Reset")
                    icon: "qrc:/img/reset-icon.png"
                    Accessible.name: rootPanel.Accessible.name + " - default button"
                    onButtonClicked: rootPanel.defaultButtonClicked()
                }
            }
        }

        Rectangle {
            id: pageArea
            objectName: "pageArea"
            color: "transparent"
            clip: true
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: descriptionBox.bottom
            anchors.bottom: parent.bottom
            anchors.bottomMargin: qkstyle.style.appTopMargin
        }
    }

    Item {
        objectName: "dialogLayer"
        anchors.top: pageBox.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        DialogBox {
            id: dialogBox
            objectName: "dialogBox"
            background: mainArea
            trContext: rootPanel.trContext
            Accessible.name: rootPanel.Accessible.name + " dialog"
            onDialogButton1Clicked: rootPanel.dialogButton1Clicked()
            onDialogButton2Clicked: rootPanel.dialogButton2Clicked()
        }
    }
}
