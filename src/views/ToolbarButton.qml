import QtQuick
import QtQuick.Controls
import Kelvora

// A button of the window's toolbar: a symbol in the secondary colour with its help text as a
// tooltip, and a faint fill under the pointer in either appearance.
ToolButton {
    id: button

    property string symbol
    property string help

    icon.source: symbol ? IconTable.source(symbol) : ""
    icon.color: Theme.secondaryLabel
    icon.width: 16
    icon.height: 16
    ToolTip.text: help
    ToolTip.visible: hovered && help !== ""
    ToolTip.delay: 500

    background: Rectangle {
        implicitWidth: 28
        implicitHeight: 28
        radius: 6
        color: button.down ? Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.12)
             : button.hovered ? Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.06)
             : "transparent"
    }
}
