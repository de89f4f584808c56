import QtQuick
import QtQuick.Layouts
import Kelvora

// A fixed hotkey: its name, what it does and its key caps; nothing to change. A screen reader
// reads the row as it shows: the name, what it does, then each key.
RowLayout {
    id: row
    required property var shortcutRow

    component RowText: Text {
        Accessible.role: Accessible.Paragraph
        Accessible.name: text
    }

    ColumnLayout {
        spacing: 4
        Layout.fillWidth: true
        RowText {
            objectName: "hotkeyTitle"
            text: row.shortcutRow?.title ?? ""
            font.pixelSize: 14
            font.weight: Font.Medium
            color: Theme.label
        }
        RowText {
            objectName: "hotkeyDescription"
            text: row.shortcutRow?.description ?? ""
            font.pixelSize: 13
            color: Theme.secondaryLabel
            Layout.fillWidth: true
        }
    }
    RowLayout {
        spacing: 4
        Repeater {
            model: row.shortcutRow?.keys ?? []
            delegate: KeyBadge {
                required property string modelData
                text: modelData
                leftPadding: 8
                rightPadding: 8
                topPadding: 5
                bottomPadding: 5
            }
        }
    }
}
