import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The filled button that carries a page's main action: white on the tint, gray when disabled,
// with an optional symbol before its title and a spinner while `busy`.
Button {
    id: control

    property color tint: Theme.prominentFill
    property color disabledTint: Qt.rgba(Theme.gray.r, Theme.gray.g, Theme.gray.b, 0.25)
    property color disabledTextColor: Theme.secondaryLabel
    property string symbol
    property bool busy: false

    leftPadding: 14
    rightPadding: 14
    topPadding: 6
    bottomPadding: 6

    contentItem: RowLayout {
        spacing: 6
        Item { Layout.fillWidth: true }
        BusyIndicator {
            visible: control.busy
            running: control.busy
            padding: 0
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
        }
        IconImage {
            visible: control.symbol.length > 0 && !control.busy
            sourceSize: Qt.size(14, 14)
            source: control.symbol.length > 0 ? IconTable.source(control.symbol) : ""
            color: "white"
        }
        Label {
            text: control.text
            font.weight: Font.Medium
            color: control.enabled ? "white" : control.disabledTextColor
        }
        Item { Layout.fillWidth: true }
    }
    background: Rectangle {
        implicitHeight: 28
        radius: 6
        color: !control.enabled ? control.disabledTint
             : control.down ? Qt.darker(control.tint, 1.15) : control.tint
    }
}
