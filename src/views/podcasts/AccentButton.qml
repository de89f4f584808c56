import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// A button filled with the accent colour, white text, dimmed while disabled; an optional
// symbol before its text, or a spinner in its place while `busy`.
Button {
    id: button

    property string symbol
    property bool busy: false

    padding: 6
    leftPadding: 14
    rightPadding: 14
    opacity: enabled ? 1 : Theme.disabledOpacity
    background: Rectangle {
        radius: 6
        color: button.down ? Qt.darker(Theme.prominentFill, 1.15) : Theme.prominentFill
    }
    contentItem: RowLayout {
        spacing: 6
        Item { Layout.fillWidth: true }
        BusyIndicator {
            visible: button.busy
            running: visible
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
        }
        IconImage {
            visible: !button.busy && button.symbol !== ""
            source: button.symbol !== "" ? IconTable.source(button.symbol) : ""
            sourceSize: Qt.size(14, 14)
            color: "white"
        }
        Label {
            objectName: "buttonLabel"
            text: button.text
            color: "white"
            font.weight: Font.Medium
        }
        Item { Layout.fillWidth: true }
    }
}
