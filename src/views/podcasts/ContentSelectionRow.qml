import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// A library item that can be ticked; a click anywhere on it toggles it.
Rectangle {
    id: row

    // {id, title, wordsText} of the create sheet's model.
    property var item: ({})
    property bool isSelected: false

    signal toggle()
    Accessible.role: Accessible.ListItem
    Accessible.name: item.title ?? ""
    Accessible.description: item.wordsText ?? ""
    Accessible.checkable: true
    Accessible.checked: isSelected
    Accessible.onToggleAction: row.toggle()
    Accessible.onPressAction: row.toggle()

    implicitHeight: content.implicitHeight + 20
    radius: 8
    color: row.isSelected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.15) : Theme.controlBackground

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 10
        anchors.bottomMargin: 10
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
    MouseArea {
        anchors.fill: parent
        onClicked: row.toggle()
    }
    // Reached by Tab like a check box, ticked with Space.
    activeFocusOnTab: true
    Keys.onSpacePressed: row.toggle()
    FocusRing { shown: row.activeFocus }
}
