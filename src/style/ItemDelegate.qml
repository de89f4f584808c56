import QtQuick
import QtQuick.Controls.impl
import QtQuick.Templates as T
import Kelvora

// A row of a list or of a combo box's list: the label colour, white on the accent while
// highlighted.
T.ItemDelegate {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)

    padding: 6
    leftPadding: 10
    rightPadding: 10
    spacing: 6
    font: Theme.body
    hoverEnabled: true

    icon.width: 16
    icon.height: 16
    readonly property color textColor: control.highlighted ? "white" : Theme.label

    icon.color: textColor

    contentItem: IconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        alignment: control.display === IconLabel.IconOnly || control.display === IconLabel.TextUnderIcon ? Qt.AlignCenter : Qt.AlignLeft
        icon: control.icon
        text: control.text
        font: control.font
        color: control.textColor
        opacity: control.enabled ? 1 : Theme.disabledOpacity
    }

    background: Rectangle {
        implicitWidth: 100
        implicitHeight: 28
        radius: 4
        color: control.highlighted ? Theme.prominentFill
             : control.down ? Theme.selectedRow
             : control.hovered ? Theme.hoveredRow : "transparent"
    }

    FocusRing { outset: 0 }
}
