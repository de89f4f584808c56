import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// One line of what privacy mode means: a symbol, the line and a smaller detail under it.
RowLayout {
    id: row

    property string icon
    property string text
    property string detail
    property bool muted: false
    property bool highlighted: false

    spacing: 12

    Item {
        Layout.preferredWidth: 20
        Layout.preferredHeight: 16
        IconImage {
            anchors.centerIn: parent
            source: IconTable.source(row.icon)
            sourceSize: Qt.size(14, 14)
            color: row.highlighted ? Theme.green : row.muted ? Theme.secondaryLabel : Theme.accent
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Label {
            Layout.fillWidth: true
            text: row.text
            wrapMode: Text.Wrap
            font: Theme.caption
            color: row.muted ? Theme.secondaryLabel : Theme.label
        }
        Label {
            Layout.fillWidth: true
            text: row.detail
            wrapMode: Text.Wrap
            font: Theme.caption2
            color: Theme.secondaryLabel
        }
    }
}
