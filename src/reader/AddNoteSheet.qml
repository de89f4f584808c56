import QtQuick
import QtQuick.Controls
import Kelvora

// A card over a dimmed reader in which the user writes a note about the text. The draft lives in
// the view, so closing with "xmark" or a click beside the card keeps it for the next opening.
Item {
    id: sheet
    objectName: "addNoteSheet"

    required property FocusReaderViewModel view
    // The editor has the keys as the card opens, however it was opened: it is there to be
    // written in.
    readonly property Item firstControl: editor
    readonly property bool takesKeys: true

    Rectangle {
        objectName: "addNoteBackdrop"
        anchors.fill: parent
        // The dimming reaches under the read-aloud bar too, as far as the window goes.
        anchors.bottomMargin: -sheet.view.coveredBottom
        color: Qt.rgba(0, 0, 0, 0.4)
        TapHandler { onTapped: sheet.view.showAddNote = false }
    }

    Rectangle {
        id: card
        objectName: "addNoteCard"
        anchors.centerIn: parent
        width: 400
        height: body.implicitHeight + 48
        radius: 12
        color: sheet.view.backgroundColor
        border.color: Qt.rgba(0, 0, 0, 0.12)

        // Clicks on the card stay on it.
        TapHandler {}

        Column {
            id: body
            x: 24
            y: 24
            width: card.width - 48
            spacing: 16

            Item {
                width: parent.width
                height: Math.max(title.implicitHeight, close.implicitHeight)
                Label {
                    id: title
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Add Note")
                    font: Theme.headline
                    // On a dark reader card the platform's text colour would vanish.
                    color: sheet.view.textColor
                }
                ToolButton {
                    id: close
                    objectName: "addNoteCloseButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    focusPolicy: Qt.TabFocus
                    Accessible.name: qsTr("Close")
                    icon.source: IconTable.source("xmark")
                    icon.width: 14
                    icon.height: 14
                    icon.color: sheet.view.secondaryTextColor
                    onClicked: sheet.view.showAddNote = false
                }
            }

            ScrollView {
                width: parent.width
                height: 150
                // The editor's own ring would fall outside the view, which clips it: the view's
                // edge wears it.
                background: Rectangle {
                    radius: 8
                    color: Qt.rgba(Theme.gray.r, Theme.gray.g, Theme.gray.b, 0.1)
                    border.width: 2
                    border.color: editor.activeFocus && (editor.focusReason === Qt.TabFocusReason
                                                         || editor.focusReason === Qt.BacktabFocusReason)
                                  ? Theme.accent : "transparent"
                }
                TextArea {
                    id: editor
                    objectName: "noteEditor"
                    Accessible.name: qsTr("Note")
                    padding: 8
                    wrapMode: TextArea.Wrap
                    font: Theme.body
                    color: sheet.view.textColor
                    background: null
                    text: sheet.view.noteContent
                    onTextChanged: sheet.view.noteContent = text
                    // A kept draft is taken up where it ends.
                    Component.onCompleted: cursorPosition = length
                }
            }

            Label {
                objectName: "noteSaveError"
                width: parent.width
                visible: sheet.view.noteSaveFailed
                text: qsTr("The note could not be saved.")
                wrapMode: Text.Wrap
                color: Theme.red
            }

            Row {
                anchors.right: parent.right
                spacing: 8
                Button {
                    objectName: "addNoteCancelButton"
                    text: qsTr("Cancel")
                    focusPolicy: Qt.TabFocus
                    onClicked: sheet.view.cancelAddNote()
                }
                Button {
                    objectName: "saveNoteButton"
                    text: qsTr("Save Note")
                    highlighted: true
                    focusPolicy: Qt.TabFocus
                    enabled: sheet.view.canSaveNote
                    onClicked: sheet.view.saveNote()
                }
            }
        }
    }
}
