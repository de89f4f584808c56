import QtQuick
import QtQuick.Controls.impl
import QtQuick.Templates as T
import Kelvora

// A borderless button for toolbars: its symbol or title in the label colour, a soft face while
// hovered or pressed.
T.ToolButton {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    padding: 6
    spacing: 6
    font: Theme.body
    hoverEnabled: true
    // A symbol-only button is named by its tooltip, which says what it does.
    Accessible.name: control.text !== "" ? control.text : T.ToolTip.text
    focusPolicy: Qt.TabFocus

    icon.width: 16
    icon.height: 16
    icon.color: control.checked ? Theme.accent : Theme.label

    contentItem: IconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        icon: control.icon
        text: control.text
        font: control.font
        color: control.checked ? Theme.accentText : Theme.label
        opacity: control.enabled ? 1 : Theme.disabledOpacity
    }

    background: Rectangle {
        implicitWidth: 28
        implicitHeight: 28
        radius: 6
        color: control.down ? Theme.selectedRow : Theme.hoveredRow
        visible: control.enabled && (control.down || control.hovered)
    }

    FocusRing {}
}
