import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Kelvora

// A bordered button of the library's screens in the window's appearance; `prominent` fills it
// with the accent colour. An optional symbol stands before the text.
Button {
    id: button

    property bool prominent
    property string symbol

    leftPadding: 16
    rightPadding: 16
    topPadding: 6
    bottomPadding: 6
    opacity: enabled ? (pressed ? 0.7 : 1.0) : 0.45

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            IconImage {
                anchors.verticalCenter: parent.verticalCenter
                visible: button.symbol !== ""
                width: 14
                height: 14
                sourceSize: Qt.size(14, 14)
                source: button.symbol !== "" ? IconTable.source(button.symbol) : ""
                color: label.color
            }
            Text {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font.pixelSize: 13
                font.weight: Font.Medium
                color: button.prominent ? "white" : Theme.label
            }
        }
    }
    background: Rectangle {
        implicitHeight: 28
        radius: 6
        color: button.prominent ? Theme.prominentFill : Theme.controlBackground
        border.width: button.prominent ? 0 : 1
        border.color: Theme.separator
    }
}
