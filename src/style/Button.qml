import QtQuick
import QtQuick.Controls.impl
import QtQuick.Templates as T
import Kelvora

// Every button of the program: a raised face in the appearance's control colour, the filled
// accent when `highlighted`, red text when `destructive`, only its title when `flat`. A
// disabled button fades, so that it never reads as clickable.
T.Button {
    id: control

    property bool destructive: false
    // The face and text of an ordinary button; a surface with colours of its own (the reader's
    // cards) hands in its own.
    property color faceColor: control.destructive ? Theme.destructiveFill : Theme.controlFill
    property color inkColor: Theme.label

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    topPadding: 5
    bottomPadding: 5
    leftPadding: 14
    rightPadding: 14
    spacing: 6
    font: Theme.body
    hoverEnabled: true
    // A symbol-only button is named by its tooltip, which says what it does.
    Accessible.name: control.text !== "" ? control.text : T.ToolTip.text
    // A click acts without taking the focus; Tab reaches the button.
    focusPolicy: Qt.TabFocus

    icon.width: 16
    icon.height: 16
    icon.color: textColor

    readonly property color textColor: control.highlighted || control.checked ? "white"
                                     : control.destructive ? Theme.destructiveText
                                     : control.flat ? Theme.accentText : control.inkColor

    contentItem: IconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        icon: control.icon
        text: control.text
        font: control.font
        color: control.textColor
        opacity: control.enabled ? 1 : Theme.disabledOpacity
    }

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 28
        radius: 6
        visible: !control.flat || control.down || control.hovered
        opacity: control.enabled ? 1 : Theme.disabledOpacity
        color: {
            const face = control.highlighted || control.checked ? Theme.prominentFill
                       : control.flat ? Theme.hoveredRow : control.faceColor;
            return control.down ? Qt.darker(face, Theme.isDark ? 0.8 : 1.12) : face;
        }
        border.width: control.highlighted || control.checked || control.flat ? 0 : 1
        border.color: Theme.controlBorder
    }

    FocusRing {}
}
