import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// A library item that can be ticked; a click anywhere on it toggles it. A button, so that the
// keyboard's ring shows after Tab and never after a click; a check box to a screen reader.
CheckButton {
    id: row

    // {id, title, wordsText} of the create sheet's model.
    property var item: ({})
    property bool isSelected: false

    signal toggle()
    checked: isSelected
    Accessible.name: item.title ?? ""
    Accessible.description: item.wordsText ?? ""
    Accessible.onToggleAction: row.toggle()

    implicitHeight: content.implicitHeight + 20
    leftPadding: 12
    rightPadding: 12
    topPadding: 10
    bottomPadding: 10
    onClicked: row.toggle()
    // Outlined, as its sheet's card has the control colour too.
    background: Rectangle {
        radius: 8
        color: row.isSelected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.15) : Theme.controlBackground
        border.width: 1
        border.color: row.isSelected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.4) : Theme.controlBorder
    }

    contentItem: RowLayout {
        id: content
        IconImage {
            objectName: "tickMark"
            source: IconTable.source(row.isSelected ? "checkmark.circle.fill" : "circle")
            sourceSize: Qt.size(20, 20)
            color: row.isSelected ? Theme.accent : Theme.secondaryLabel
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.item.title ?? ""
                font: Theme.body
                color: Theme.label
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Label {
                visible: (row.item.wordsText ?? "") !== ""
                text: row.item.wordsText ?? ""
                font: Theme.caption
                color: Theme.secondaryLabel
            }
        }
    }
    FocusRing {}
}
