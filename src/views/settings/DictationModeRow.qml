import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// One dictation mode: a click selects it; while hovered or the keyboard's current row, edit and
// (for the user's own modes) delete buttons show, and a click on them runs only their own action.
// The row is no Tab stop of its own: its list is, and the buttons of its current row.
ChoiceButton {
    id: row
    // One entry of the modes sheet's rows.
    required property var entry
    required property bool isActive
    // The list has the keyboard and this is its current row, ringed or with a button focused.
    property bool keyboardCurrent: false
    // A key moved the list's ring since the pointer last moved: the row under a resting pointer
    // then shows nothing of its own, so that the buttons shown are those of the ringed row.
    property bool keyboardLeads: false
    readonly property bool showsActions: keyboardCurrent || hovered && !keyboardLeads
    signal select()
    signal edit()
    signal remove()

    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    topPadding: 14
    bottomPadding: 14
    leftPadding: 16
    rightPadding: 16
    onClicked: row.select()
    Accessible.name: row.entry?.name ?? ""
    checked: row.isActive

    background: Rectangle {
        radius: 10
        color: row.isActive ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.08) : Theme.controlBackground
        border.width: row.isActive ? 2 : 1
        border.color: row.isActive ? Theme.accent : Qt.rgba(0.5, 0.5, 0.5, 0.2)
    }
    contentItem: RowLayout {
        spacing: 14
        IconImage {
            objectName: "modeIcon"
            source: IconTable.source(row.entry?.icon ?? "text.quote")
            color: row.isActive ? Theme.accent : Theme.label
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            Layout.leftMargin: 7
            Layout.rightMargin: 7
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            // A long name is cut short, so that the badge, the buttons and the check mark keep
            // their places inside the row.
            RowLayout {
                spacing: 6
                Layout.fillWidth: true
                Text {
                    objectName: "modeName"
                    text: row.entry?.name ?? ""
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: Theme.label
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                    // Whole pixels: a layout that rounds a fractional width down would cut a
                    // name that fits.
                    Layout.maximumWidth: Math.min(Math.ceil(implicitWidth), 260)
                }
                Label {
                    objectName: "activeBadge"
                    visible: row.isActive
                    text: "Active"
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: Theme.accentText
                    leftPadding: 6
                    rightPadding: 6
                    topPadding: 2
                    bottomPadding: 2
                    background: Rectangle {
                        radius: 4
                        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.1)
                    }
                }
            }
            Text {
                objectName: "modeDescription"
                // One line: a prompt's line breaks show as blanks.
                text: (row.entry?.description ?? "").replace(/[\r\n\u2028\u2029]+/g, " ")
                font.pixelSize: 12
                color: Theme.secondaryLabel
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                Layout.fillWidth: true
            }
        }
        RowLayout {
            spacing: 8
            visible: row.showsActions
            AbstractButton {
                objectName: "editButton"
                Accessible.name: "Edit " + (row.entry?.name ?? "")
                // Tab reaches the buttons of the keyboard's row only; a click reaches any.
                focusPolicy: row.keyboardCurrent ? Qt.StrongFocus : Qt.ClickFocus
                // The list takes Tab and Shift+Tab, which go on from its current row's buttons.
                Keys.forwardTo: row.ListView.view ? [row.ListView.view] : []
                implicitWidth: 20
                implicitHeight: 20
                onClicked: row.edit()
                contentItem: IconImage {
                    source: IconTable.source("pencil")
                    sourceSize: Qt.size(12, 12)
                    color: Theme.secondaryLabel
                }
                FocusRing {}
            }
            AbstractButton {
                objectName: "deleteButton"
                Accessible.name: "Delete " + (row.entry?.name ?? "")
                focusPolicy: row.keyboardCurrent ? Qt.StrongFocus : Qt.ClickFocus
                // The list takes Tab and Shift+Tab, which go on from its current row's buttons.
                Keys.forwardTo: row.ListView.view ? [row.ListView.view] : []
                visible: !row.entry?.isBuiltIn
                implicitWidth: 20
                implicitHeight: 20
                onClicked: row.remove()
                contentItem: IconImage {
                    source: IconTable.source("trash")
                    sourceSize: Qt.size(12, 12)
                    color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.8)
                }
                FocusRing {}
            }
        }
        IconImage {
            objectName: "activeCheck"
            visible: row.isActive
            source: IconTable.source("checkmark.circle.fill")
            color: Theme.accent
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
        }
    }
}
