import QtQuick
import QtQuick.Controls.impl
import Kelvora

// A symbol and a text on one line, in one colour.
Row {
    id: label

    property string symbol
    property string text
    property color color: Theme.secondaryLabel
    property font font: Theme.caption
    property int symbolSize: 12

    spacing: 4

    IconImage {
        anchors.verticalCenter: parent.verticalCenter
        width: label.symbolSize
        height: label.symbolSize
        sourceSize: Qt.size(label.symbolSize, label.symbolSize)
        source: IconTable.source(label.symbol)
        color: label.color
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: label.text
        font: label.font
        color: label.color
        textFormat: Text.PlainText
        Accessible.role: Accessible.Paragraph
        Accessible.name: text
    }
}
