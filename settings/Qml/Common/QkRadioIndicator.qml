import QtQuick 2.3
import QtQuick.Controls 1.2
import "Animation"

// The state picture of the option row, 16 by 16 pixels: the theme's radio
// pictures, cross-fading on a change of `checked`, as the radio button
// style draws them. The row's button takes every press, so this shows the
// state and takes no input; `exclusiveGroup` still binds it like a radio
// button, and assistive tools still find an unnamed radio button here.
Item {
    id: indicator

    property bool checked: false
    property ExclusiveGroup exclusiveGroup: null

    implicitWidth: 16
    implicitHeight: 16

    Accessible.role: Accessible.RadioButton
    Accessible.checkable: true
    Accessible.checked: checked

    onExclusiveGroupChanged: {
        if (exclusiveGroup)
            exclusiveGroup.bindCheckable(indicator)
    }

    Image {
        objectName: "radioIcon"
        width: 16
        height: 16
        source: "qrc:/img/radio-icon.png"
        opacity: indicator.checked ? 0 : 1
        Behavior on opacity { QuickNumberAnimation {} }
    }
    Image {
        objectName: "radioSelectedIcon"
        width: 16
        height: 16
        source: "qrc:/img/radio-selected-icon.png"
        opacity: indicator.checked ? 1 : 0
        Behavior on opacity { QuickNumberAnimation {} }
    }
}
