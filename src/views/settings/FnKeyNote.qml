import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// Whether Right Ctrl can work as the dictation key, with the permission card and a hint on
// desktop settings that take Right Ctrl for themselves. Starts expanded.
Rectangle {
    id: note
    property KeyboardShortcutsSheetModel sheetModel
    property bool isExpanded: true
    readonly property bool granted: sheetModel?.hasPermission ?? false
    readonly property color tint: granted ? Theme.green : Theme.orange

    implicitHeight: column.implicitHeight + 24
    radius: 8
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.05)
    border.width: 1
    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.2)
    clip: true

    // A text of the note, read by a screen reader as it is shown.
    component NoteText: Text {
        Accessible.role: Accessible.Paragraph
        Accessible.name: text
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8
        AbstractButton {
            objectName: "noteHeader"
            Accessible.name: note.sheetModel?.noteTitle ?? ""
            Accessible.checkable: true
            Accessible.checked: note.isExpanded
            Layout.fillWidth: true
            onClicked: note.isExpanded = !note.isExpanded
            contentItem: RowLayout {
                spacing: 8
                IconImage {
                    source: IconTable.source(note.granted ? "checkmark.circle.fill" : "exclamationmark.triangle.fill")
                    color: note.tint
                    Layout.preferredWidth: 14
                    Layout.preferredHeight: 14
                }
                Text {
                    objectName: "noteTitle"
                    text: note.sheetModel?.noteTitle ?? ""
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: Theme.label
                    Layout.fillWidth: true
                }
                IconImage {
                    source: IconTable.source(note.isExpanded ? "chevron.up" : "chevron.down")
                    color: Theme.secondaryLabel
                    Layout.preferredWidth: 11
                    Layout.preferredHeight: 11
                }
            }
            FocusRing {}
        }
        ColumnLayout {
            objectName: "noteBody"
            visible: note.isExpanded
            spacing: 12
            Layout.topMargin: 4
            Layout.fillWidth: true
            Rectangle {
                objectName: "permissionCard"
                Layout.fillWidth: true
                implicitHeight: card.implicitHeight + 16
                radius: 6
                color: note.granted ? Qt.rgba(Theme.green.r, Theme.green.g, Theme.green.b, 0.05) : Theme.controlBackground
                ColumnLayout {
                    id: card
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 8
                    RowLayout {
                        spacing: 8
                        Layout.fillWidth: true
                        IconImage {
                            source: IconTable.source(note.granted ? "checkmark.circle.fill" : "xmark.circle")
                            color: note.tint
                            Layout.preferredWidth: 14
                            Layout.preferredHeight: 14
                        }
                        ColumnLayout {
                            spacing: 1
                            Layout.fillWidth: true
                            NoteText { text: "Accessibility"; font.pixelSize: 12; font.weight: Font.Medium; color: Theme.label }
                            NoteText {
                                text: "Required for Right Ctrl shortcuts and reading text"
                                font.pixelSize: 10
                                color: Theme.secondaryLabel
                                Layout.fillWidth: true
                            }
                        }
                        NoteText {
                            objectName: "enabledText"
                            visible: note.granted
                            text: "Enabled"
                            font.pixelSize: 10
                            font.weight: Font.Medium
                            color: Theme.green
                        }
                        Button {
                            objectName: "refreshButton"
                            visible: !note.granted
                            icon.source: IconTable.source("arrow.clockwise")
                            icon.width: 10
                            icon.height: 10
                            ToolTip.visible: hovered
                            ToolTip.text: "Refresh permission status"
                            onClicked: note.sheetModel?.checkPermission()
                        }
                    }
                    NoteText {
                        objectName: "noteHint"
                        visible: text !== ""
                        text: note.sheetModel?.noteHint ?? ""
                        font.pixelSize: 11
                        color: Theme.secondaryLabel
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                        Layout.leftMargin: 22
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }
            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                NoteText {
                    text: "If Right Ctrl switches the layout or types accents:"
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: Theme.label
                }
                NoteText {
                    text: "Remove Right Ctrl as the layout switch or the Compose key in your desktop's keyboard settings"
                    font.pixelSize: 11
                    color: Theme.secondaryLabel
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
            Button {
                objectName: "keyboardSettingsButton"
                visible: note.sheetModel?.canOpenKeyboardSettings ?? false
                text: "Open Keyboard Settings"
                font.pixelSize: 11
                font.weight: Font.Medium
                onClicked: note.sheetModel.openKeyboardSettings()
            }
        }
    }
}
