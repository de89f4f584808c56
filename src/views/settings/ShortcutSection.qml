import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// One action's bindings: its header (with the AI assistant chip for command mode), a row per
// binding with its key caps, edit and (where another binding is left) delete, then "Add shortcut".
ColumnLayout {
    id: sectionView
    // One entry of the sheet model's sections.
    required property var section
    property string description: section?.description ?? ""
    property bool showsProvider: false
    property string providerName
    property string providerSymbol
    signal add()
    signal edit(string id)
    signal remove(string id)
    signal providerTap()

    spacing: 16

    RowLayout {
        Layout.fillWidth: true
        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            Heading { text: sectionView.section?.title ?? ""; font.pixelSize: 14; font.weight: Font.Medium }
            Text {
                objectName: "sectionDescription"
                Accessible.role: Accessible.Paragraph
                Accessible.name: text
                text: sectionView.description
                font.pixelSize: 13
                color: Theme.secondaryLabel
                Layout.fillWidth: true
            }
        }
        AbstractButton {
            objectName: "providerChip"
            Accessible.name: sectionView.providerName
            visible: sectionView.showsProvider
            leftPadding: 10
            rightPadding: 10
            topPadding: 6
            bottomPadding: 6
            onClicked: sectionView.providerTap()
            background: Rectangle {
                radius: 6
                color: Theme.controlBackground
                border.width: 1
                border.color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
            }
            contentItem: RowLayout {
                spacing: 6
                IconImage {
                    source: IconTable.source(sectionView.providerSymbol || "brain")
                    color: Theme.label
                    Layout.preferredWidth: 12
                    Layout.preferredHeight: 12
                }
                Text {
                    objectName: "providerName"
                    text: sectionView.providerName
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Theme.label
                }
                IconImage {
                    source: IconTable.source("chevron.down")
                    color: Theme.label
                    Layout.preferredWidth: 10
                    Layout.preferredHeight: 10
                }
            }
            FocusRing {}
        }
    }

    ColumnLayout {
        spacing: 12
        Layout.fillWidth: true
        // One row for each place, kept while the bindings change: a stored edit rebuilds no
        // row, so the pencil that opened the editor keeps the keyboard.
        Repeater {
            model: sectionView.section?.bindings?.length ?? 0
            delegate: Control {
                id: keyRow
                required property int index
                readonly property var modelData: sectionView.section.bindings[index] ?? ({keys: [], canDelete: false, id: ""})
                readonly property string keysSaid: modelData.keys.length > 0 ? modelData.keys.join(" ") : "Not set"
                objectName: "bindingRow_" + index
                Layout.fillWidth: true
                hoverEnabled: true
                leftPadding: 16
                rightPadding: 16
                topPadding: 12
                bottomPadding: 12
                background: Rectangle {
                    radius: 8
                    color: Qt.rgba(Theme.controlBackground.r, Theme.controlBackground.g, Theme.controlBackground.b, 0.5)
                    border.width: 1
                    border.color: Qt.rgba(0.5, 0.5, 0.5, 0.2)
                }
                contentItem: RowLayout {
                    spacing: 8
                    Repeater {
                        model: keyRow.modelData.keys
                        delegate: KeyBadge {
                            required property string modelData
                            objectName: "keyBadge"
                            text: modelData
                        }
                    }
                    Label {
                        objectName: "notSet"
                        visible: keyRow.modelData.keys.length === 0
                        text: "Not set"
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        font.italic: true
                        color: Theme.secondaryLabel
                        leftPadding: 10
                        rightPadding: 10
                        topPadding: 6
                        bottomPadding: 6
                    }
                    Item { Layout.fillWidth: true }
                    AbstractButton {
                        objectName: "editButton"
                        Accessible.name: "Edit " + keyRow.keysSaid
                        implicitWidth: 20
                        implicitHeight: 20
                        onClicked: sectionView.edit(keyRow.modelData.id)
                        contentItem: IconImage {
                            source: IconTable.source("pencil")
                            sourceSize: Qt.size(12, 12)
                            color: Theme.secondaryLabel
                        }
                        FocusRing {}
                    }
                    AbstractButton {
                        objectName: "deleteButton"
                        Accessible.name: "Delete " + keyRow.keysSaid
                        // Shown under the pointer; a keyboard user reaches it by Tab, and it
                        // shows while it has the keyboard.
                        visible: keyRow.modelData.canDelete
                        opacity: keyRow.hovered || activeFocus ? 1 : 0
                        implicitWidth: 20
                        implicitHeight: 20
                        onClicked: sectionView.remove(keyRow.modelData.id)
                        contentItem: IconImage {
                            source: IconTable.source("trash")
                            sourceSize: Qt.size(12, 12)
                            color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.8)
                        }
                        FocusRing {}
                    }
                }
            }
        }
        AbstractButton {
            objectName: "addShortcutButton"
            // Each action's section has one: the name says which.
            Accessible.name: "Add shortcut for " + (sectionView.section?.title ?? "")
            leftPadding: 16
            rightPadding: 16
            topPadding: 8
            bottomPadding: 8
            onClicked: sectionView.add()
            background: Rectangle {
                radius: 6
                color: Theme.controlBackground
                border.width: 1
                border.color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
            }
            contentItem: Text { text: "Add shortcut"; font.pixelSize: 13; font.weight: Font.Medium; color: Theme.label }
            FocusRing {}
        }
    }
}
