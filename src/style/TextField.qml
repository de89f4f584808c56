import QtQuick
import QtQuick.Controls.impl
import QtQuick.Templates as T
import Kelvora

// A one-line field on the text background, outlined, with an accent ring while focused. The
// placeholder stays until something is typed, also while the field has the focus.
T.TextField {
    id: control

    implicitWidth: implicitBackgroundWidth + leftInset + rightInset
                   || Math.max(contentWidth, placeholder.implicitWidth) + leftPadding + rightPadding
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding,
                             placeholder.implicitHeight + topPadding + bottomPadding)

    padding: 6
    leftPadding: 8
    rightPadding: 8
    font: Theme.body
    // A field without a title of its own is named by its placeholder, which says what goes in it.
    Accessible.name: placeholderText

    color: Theme.label
    selectionColor: Theme.prominentFill
    selectedTextColor: "white"
    placeholderTextColor: Theme.placeholderText
    verticalAlignment: TextInput.AlignVCenter
    opacity: enabled ? 1 : Theme.disabledOpacity

    PlaceholderText {
        id: placeholder
        x: control.leftPadding
        y: control.topPadding
        width: control.width - (control.leftPadding + control.rightPadding)
        height: control.height - (control.topPadding + control.bottomPadding)
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: control.verticalAlignment
        horizontalAlignment: control.horizontalAlignment
        visible: !control.length && !control.preeditText
        elide: Text.ElideRight
        renderType: control.renderType
    }

    background: Rectangle {
        implicitWidth: 160
        implicitHeight: 28
        radius: 6
        color: Theme.textBackground
        border.width: 1
        border.color: control.activeFocus ? Theme.accent : Theme.controlBorder
    }

    // Editing shows in the outline; the ring says the keyboard brought the focus here.
    FocusRing {
        shown: control.activeFocus && (control.focusReason === Qt.TabFocusReason
                                       || control.focusReason === Qt.BacktabFocusReason)
    }
}
