import QtQuick 2.0
import QtGraphicalEffects 1.0
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.4

// The companion-app pairing dialog: the pairing code drawn as a QR code in a
// 200-pixel square, the message to its upper left, a progress bar under it
// and one button. The code comes module by module from the pairing model
// (`mobileModel`); the page asks the model to rebuild it, then repaint().
Rectangle {
    id: qrdialogBox

    property alias dialogText: dialogTxt.text
    property string dialogButtonText: ""
    property alias dialogButtonIcon: dialogButton.icon
    property string accessibleID: ""
    property int padding: 16
    property string trContext: ""
    property alias containerVisible: qrcodecontainer.visible
    property alias progressbarValue: refreshprogressbar.value
    property bool hideOnButtonClicked: true
    property var background: null

    signal dialogButtonClicked()

    function showDialog() {
        if (background)
            background.enabled = false
        qrdialogBox.visible = true
    }

    function hideDialog() {
        if (background)
            background.enabled = true
        qrdialogBox.visible = false
    }

    function repaint() {
        qrcodecanvas.requestPaint()
    }

    // Dark modules in black on the square's white, scaled to fill the square
    // with a one-module quiet zone. The model's sizes are used as given; a
    // code without modules draws nothing rather than dividing by its size.
    function paintQRImage(ctx) {
        if (typeof mobileModel === "undefined" || !mobileModel)
            return
        var n = mobileModel.qrMatrixSize
        ctx.clearRect(0, 0, n, n)
        var modules = mobileModel.qrImageSize
        if (!(modules > 0))
            return
        var cell = n / (modules + 2)
        ctx.fillStyle = "black"
        ctx.strokeStyle = "black"
        for (var i = 0; i < n; ++i) {
            for (var j = 0; j < n; ++j) {
                if (mobileModel.GetQRMatrixValue(i, j) !== 0)
                    ctx.fillRect((i + 1) * cell, (j + 1) * cell, cell, cell)
            }
        }
    }

    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    x: 0
    y: 0
    color: parent ? parent.color : "transparent"
    visible: false

    QkStyles { id: qkstyle }

    FastBlur {
        source: qrdialogBox.background
        anchors.fill: parent
        radius: 32
        transparentBorder: true
        visible: qrdialogBox.background !== null && qrdialogBox.background !== undefined
    }

    Rectangle {
        id: dialogTextArea
        objectName: "dialogTextArea"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: qrcodecontainer.left
        anchors.rightMargin: qrdialogBox.padding
        anchors.bottom: topline.top
        anchors.bottomMargin: 1
        color: qrdialogBox.color
        visible: qrdialogBox.visible

        QkText {
            id: dialogTxt
            objectName: "dialogTxt"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 1
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
            font.pixelSize: qkstyle.style.defaultFontSize
            color: qkstyle.style.textLightColor
        }
    }

    Rectangle {
        id: topline
        objectName: "topline"
        height: 1
        opacity: 0.3
        color: qkstyle.style.lightColor
        width: dialogTxt.contentWidth + 20
        anchors.bottom: qrcodecontainer.top
        anchors.right: qrcodecontainer.left
        anchors.rightMargin: qrdialogBox.padding
    }

    Rectangle {
        id: bottomline
        objectName: "bottomline"
        height: 1
        opacity: 0.3
        color: qkstyle.style.lightColor
        width: topline.width
        anchors.top: qrcodecontainer.bottom
        anchors.left: qrcodecontainer.right
        anchors.leftMargin: qrdialogBox.padding
    }

    Rectangle {
        id: qrcodecontainer
        objectName: "qrcodecontainer"
        width: 200
        height: 200
        anchors.centerIn: parent

        Canvas {
            id: qrcodecanvas
            objectName: "qrcodecanvas"
            anchors.fill: parent
            onPaint: qrdialogBox.paintQRImage(getContext("2d"))
        }

        ProgressBar {
            id: refreshprogressbar
            objectName: "refreshprogressbar"
            value: 0
            height: 3
            anchors.horizontalCenter: qrcodecanvas.horizontalCenter
            anchors.top: qrcodecanvas.bottom
            anchors.topMargin: qrdialogBox.padding
            style: ProgressBarStyle {
                progress: Rectangle {
                    color: qkstyle.style.redColor
                }
            }
        }
    }

    Rectangle {
        objectName: "buttonBar"
        color: "transparent"
        height: 32
        width: bottomline.width
        anchors.right: bottomline.right
        anchors.top: bottomline.bottom
        anchors.topMargin: 1

        SquareButton {
            id: dialogButton
            objectName: "dialogButton"
            anchors.right: parent.right
            caption: qsTranslate(qrdialogBox.trContext, qrdialogBox.dialogButtonText)
            visible: caption !== ""
            width: visible ? Math.min(200, desiredWidth) : 0
            height: parent.height
            captionFont.bold: false
            captionFont.pixelSize: qkstyle.style.defaultFontSize
            showCaptionOnRight: true
            hideCaptionIfTooLong: true
            rounded: false
            iconColorOverlay: false
            iconSize: 16
            bgImage: ""
            bgHoverColor: qkstyle.style.hoverColor
            hasShadow: false
            Accessible.role: Accessible.Button
            Accessible.name: qrdialogBox.Accessible.name + " - dialog button - " + qrdialogBox.accessibleID
            Accessible.ignored: !visible
            Accessible.onPressAction: buttonClicked()
            onButtonClicked: {
                if (qrdialogBox.hideOnButtonClicked)
                    qrdialogBox.hideDialog()
                qrdialogBox.dialogButtonClicked()
            }
        }
    }
}
