import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Kelvora

// The notes of the text being read, in a column against the window's trailing edge: a header
// with "plus" (Add Note) and "xmark" (close), then the notes newest first or an empty state.
Item {
    id: panel
    objectName: "notesPanel"

    required property FocusReaderViewModel view
    // Where the keys go when the panel opens from the keyboard.
    readonly property Item firstControl: headerButtons.count > 0 ? headerButtons.itemAt(0) : null

    // The shadow the column casts towards the text.
    Rectangle {
        anchors.right: column.left
        width: 10
        height: parent.height
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.2) }
        }
    }

    Rectangle {
        id: column
        objectName: "notesColumn"
        anchors.right: parent.right
        width: 320
        height: parent.height
        color: panel.view.backgroundColor
        Accessible.role: Accessible.Pane
        Accessible.name: qsTr("Notes")

        // The column takes every click, so none reaches the text beneath it.
        MouseArea { anchors.fill: parent; hoverEnabled: true }

        Item {
            id: header
            width: parent.width
            height: headerTitle.implicitHeight + 32

            Text {
                id: headerTitle
                objectName: "notesTitle"
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Notes")
                font: Theme.headline
                color: panel.view.textColor
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Repeater {
                    id: headerButtons
                    model: [{ name: "notesAddButton", symbol: "plus", label: qsTr("Add Note") },
                            { name: "notesCloseButton", symbol: "xmark", label: qsTr("Close Notes") }]
                    delegate: ToolButton {
                        id: headerButton
                        required property var modelData
                        objectName: modelData.name
                        focusPolicy: Qt.TabFocus
                        Accessible.name: modelData.label
                        background: ReaderFocusRing { control: headerButton }
                        contentItem: IconImage {
                            source: IconTable.source(parent.modelData.symbol)
                            sourceSize: Qt.size(14, 14)
                            color: panel.view.secondaryTextColor
                        }
                        onClicked: {
                            if (modelData.symbol === "plus")
                                panel.view.showAddNote = true
                            else
                                panel.view.showNotes = false
                        }
                    }
                }
            }
        }
        Rectangle {
            id: divider
            anchors.top: header.bottom
            width: parent.width
            height: 1
            color: Qt.rgba(panel.view.secondaryTextColor.r, panel.view.secondaryTextColor.g,
                           panel.view.secondaryTextColor.b, 0.25)
        }

        ListView {
            id: list
            objectName: "notesList"
            anchors.top: divider.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            visible: count > 0
            clip: true
            spacing: 12
            topMargin: 16
            bottomMargin: 16
            boundsBehavior: Flickable.StopAtBounds
            model: panel.view.notes
            Accessible.role: Accessible.List
            Accessible.name: qsTr("Notes")
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
            delegate: NoteCard {
                x: 16
                width: list.width - 32
                view: panel.view
            }
        }

        Column {
            objectName: "notesEmpty"
            visible: list.count === 0
            anchors.centerIn: list
            width: parent.width - 32
            spacing: 12
            IconImage {
                anchors.horizontalCenter: parent.horizontalCenter
                source: IconTable.source("note.text")
                sourceSize: Qt.size(34, 34)
                color: Qt.rgba(panel.view.secondaryTextColor.r, panel.view.secondaryTextColor.g,
                               panel.view.secondaryTextColor.b, 0.5)
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("No notes yet")
                color: panel.view.secondaryTextColor
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("Highlight text and add notes as you read")
                font: Theme.caption
                color: Qt.rgba(panel.view.secondaryTextColor.r, panel.view.secondaryTextColor.g,
                               panel.view.secondaryTextColor.b, 0.7)
            }
        }
    }
}
