import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// One of Home's recent reads: type symbol, title and metadata; a click asks for its preview.
Rectangle {
    id: rowView

    required property LibraryPreviewRowModel read
    // A divider under it, inset past the symbol, where another row follows.
    property bool divided: false

    signal tapped()

    // A row its list has dropped lives on while this still shows it.
    Component.onCompleted: if (read) read.addViewer()
    Component.onDestruction: if (read) read.removeViewer()
    Accessible.role: Accessible.ListItem
    Accessible.name: read.title
    Accessible.description: [read.wordCountText, read.timeText].join(", ")
    Accessible.onPressAction: rowView.tapped()

    implicitHeight: rowLayout.implicitHeight + 24 + (divided ? 1 : 0)
    color: read.isHovered ? Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.02) : "transparent"

    HoverHandler {
        onHoveredChanged: rowView.read.isHovered = hovered
    }
    TapHandler {
        onTapped: rowView.tapped()
    }

    Rectangle {
        visible: rowView.divided
        x: 44
        width: parent.width - 44
        height: 1
        anchors.bottom: parent.bottom
        color: Theme.separator
    }

    RowLayout {
        id: rowLayout
        anchors.fill: parent
        anchors.margins: 12
        anchors.bottomMargin: 12 + (rowView.divided ? 1 : 0)
        spacing: 12

        Rectangle {
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            radius: 16
            color: Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.05)
            IconImage {
                anchors.centerIn: parent
                source: IconTable.source(rowView.read.typeSymbol)
                sourceSize: Qt.size(14, 14)
                color: Theme.secondaryLabel
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                objectName: "readTitle"
                Layout.fillWidth: true
                text: rowView.read.title
                font.pixelSize: 14
                color: Theme.label
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            RowLayout {
                spacing: 8
                Text {
                    visible: text !== ""
                    text: rowView.read.wordCountText
                    font.pixelSize: 12
                    color: Theme.secondaryLabel
                }
                Text {
                    objectName: "readTime"
                    visible: text !== ""
                    text: rowView.read.timeText
                    font.pixelSize: 12
                    color: Theme.secondaryLabel
                }
            }
        }
        IconImage {
            visible: rowView.read.isHovered
            source: IconTable.source("chevron.right")
            sourceSize: Qt.size(12, 12)
            color: Theme.secondaryLabel
        }
    }
}
