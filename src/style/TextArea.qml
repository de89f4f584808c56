import QtQuick
import QtQuick.Controls.impl
import QtQuick.Templates as T
import Kelvora

// Several lines of text in the label colour; the placeholder stays until something is typed.
// Its frame comes from where it is placed (a card or a scroll view's background).
T.TextArea {
    id: control

    implicitWidth: Math.max(contentWidth + leftPadding + rightPadding,
                            implicitBackgroundWidth + leftInset + rightInset,
                            placeholder.implicitWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(contentHeight + topPadding + bottomPadding,
                             implicitBackgroundHeight + topInset + bottomInset,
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

    // The ring says the keyboard brought the focus here.
    FocusRing {
        shown: control.activeFocus && (control.focusReason === Qt.TabFocusReason
                                       || control.focusReason === Qt.BacktabFocusReason)
    }

    // Tab moves on, as in every other field: no text here needs a tab character.
    Keys.onTabPressed: event => control.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
    Keys.onBacktabPressed: event => control.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
}
