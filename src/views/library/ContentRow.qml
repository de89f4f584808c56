import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Kelvora

// One item of the Library list: title with its listened mark, summary, tags and facts. A click
// previews the item; the right button opens the row's menu.
Item {
    id: row

    property int rowIndex: -1
    property string title
    property string summary
    property bool hasSummary
    property var tags: []
    property string moreTags
    property bool isListened
    property string typeLabel
    property string typeSymbol
    property string wordCount
    property string date
    property bool isSelected

    signal clicked()
    signal menuRequested(point position)

    objectName: "contentRow_" + rowIndex
    Accessible.role: Accessible.ListItem
    Accessible.name: title
    Accessible.description: [typeLabel, wordCount, date].filter(part => part !== "").join(", ")
    Accessible.selectable: true
    Accessible.selected: isSelected
    Accessible.onPressAction: row.clicked()
    implicitHeight: column.implicitHeight + 16 + 1

    Rectangle {
        anchors.fill: parent
        anchors.bottomMargin: 1
        color: row.isSelected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.1) : "transparent"
    }

    // Positioners rather than layouts: a row knows its height as soon as it is built, so the
    // list builds only the rows it shows.
    Column {
        id: column
        x: 16
        y: 8
        width: parent.width - 32
        spacing: 4

        Item {
            width: parent.width
            height: titleText.implicitHeight
            Text {
                id: titleText
                objectName: "rowTitle"
                width: parent.width - (listenedMark.visible ? listenedMark.width + 8 : 0)
                text: row.title
                textFormat: Text.PlainText
                font: Theme.headline
                color: Theme.label
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            IconImage {
                id: listenedMark
                objectName: "rowListened"
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.topMargin: 2
                visible: row.isListened
                width: 12
                height: 12
                sourceSize: Qt.size(12, 12)
                source: IconTable.source("headphones")
                color: Theme.green
                HoverHandler { id: listenedHover }
                ToolTip.text: "Listened content"
                ToolTip.visible: listenedHover.hovered
            }
        }
        Text {
            objectName: "rowSummary"
            width: parent.width
            visible: row.hasSummary
            text: row.summary
            textFormat: Text.PlainText
            font: Theme.caption
            color: Theme.secondaryLabel
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        TagsView {
            tags: row.tags
            moreTags: row.moreTags
        }
        MetadataView {
            typeLabel: row.typeLabel
            typeSymbol: row.typeSymbol
            wordCount: row.wordCount
            date: row.date
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        height: 1
        color: Theme.separator
    }

    TapHandler {
        onTapped: row.clicked()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => row.menuRequested(eventPoint.position)
    }
}
