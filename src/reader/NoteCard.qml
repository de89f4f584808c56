import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Kelvora

// One note in the reader's notes panel: its creation date, a trash button while the pointer is
// over the card, and the text wrapped to the column; a note longer than its preview shows the
// preview until "Show more" unfolds it.
Rectangle {
    id: card

    required property string noteId
    required property string noteText
    required property string notePreview
    required property bool isNoteCut
    required property string createdText
    required property FocusReaderViewModel view
    // The keyboard reaches the trash through the card: Tab to the card shows it.
    property bool showDelete: hover.hovered || activeFocus || trash.activeFocus
    property bool expanded: false

    objectName: "noteCard_" + noteId
    height: content.implicitHeight + 24
    radius: 8
    color: Qt.rgba(view.textColor.r, view.textColor.g, view.textColor.b, 0.05)
    activeFocusOnTab: true
    Accessible.role: Accessible.ListItem
    Accessible.name: (expanded ? noteText : notePreview) + ", " + createdText

    ReaderFocusRing { radius: card.radius + 2 }

    HoverHandler { id: hover }

    Column {
        id: content
        x: 12
        y: 12
        width: card.width - 24
        spacing: 8

        Item {
            width: parent.width
            height: Math.max(date.implicitHeight, trash.implicitHeight)
            Text {
                id: date
                objectName: "noteDate"
                anchors.verticalCenter: parent.verticalCenter
                text: card.createdText
                font: Theme.caption2
                color: card.view.secondaryTextColor
            }
            ToolButton {
                id: trash
                objectName: "noteTrash"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: card.showDelete
                focusPolicy: Qt.TabFocus
                padding: 2
                Accessible.name: qsTr("Delete Note")
                background: ReaderFocusRing { control: trash }
                contentItem: IconImage {
                    source: IconTable.source("trash")
                    sourceSize: Qt.size(12, 12)
                    color: Theme.red
                }
                onClicked: card.view.deleteNote(card.noteId)
            }
        }
        Text {
            objectName: "noteText"
            width: parent.width
            text: card.expanded ? card.noteText : card.notePreview
            textFormat: Text.PlainText
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            font: Theme.caption
            color: card.view.textColor
        }
        AbstractButton {
            objectName: "noteExpand"
            visible: card.isNoteCut
            anchors.right: parent.right
            id: expand
            focusPolicy: Qt.TabFocus
            Accessible.name: card.expanded ? "Show less" : "Show more"
            background: ReaderFocusRing { control: expand }
            contentItem: Text {
                text: card.expanded ? "Show less" : "Show more"
                font: Theme.caption2
                color: card.view.secondaryTextColor
            }
            onClicked: card.expanded = !card.expanded
        }
    }
}
