import QtQuick
import QtQuick.Templates as T
import Kelvora

// A tool tip in the appearance's menu colours, above its item unless the view places it.
T.ToolTip {
    id: control

    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 4

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    margins: 6
    topPadding: 4
    bottomPadding: 4
    leftPadding: 8
    rightPadding: 8
    font: Theme.caption

    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    contentItem: Text {
        text: control.text
        font: control.font
        wrapMode: Text.Wrap
        color: Theme.label
    }

    background: Rectangle {
        radius: 5
        color: Theme.menuBackground
        border.width: 1
        border.color: Theme.controlBorder
    }
}
