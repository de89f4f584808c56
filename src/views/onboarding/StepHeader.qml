import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// A page's symbol, title and explanation, centred above its content.
ColumnLayout {
    property string symbol
    property int symbolSize: 44
    property alias title: titleLabel.text
    property alias subtitle: subtitleLabel.text
    property font titleFont: Theme.title2

    Layout.fillWidth: true
    spacing: 8

    IconImage {
        Layout.alignment: Qt.AlignHCenter
        sourceSize: Qt.size(parent.symbolSize, parent.symbolSize)
        source: IconTable.source(parent.symbol)
        color: Theme.accent
    }
    Heading {
        id: titleLabel
        Layout.alignment: Qt.AlignHCenter
        font.pixelSize: parent.titleFont.pixelSize
        font.weight: Font.DemiBold
    }
    Label {
        id: subtitleLabel
        Layout.fillWidth: true
        visible: text.length > 0
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        font.pixelSize: Theme.subheadline.pixelSize
        color: Theme.secondaryLabel
    }
}
