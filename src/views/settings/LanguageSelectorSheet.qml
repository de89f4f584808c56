import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The languages sheet: the auto-detect switch, the count and a grid of the languages.
Rectangle {
    id: sheet
    objectName: "languageSelectorSheet"
    signal dismiss()

    // Null only while the file is loaded on its own.
    property LanguageSelectorSheetModel viewModel
    // The stored codes, read once per change for all the cells.
    readonly property var selectedCodes: viewModel?.selectedLanguages ?? []

    implicitWidth: 700
    implicitHeight: 600
    color: Theme.windowBackground

    ReturnKeyButton { button: mainButton }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.margins: 24
            Text {
                text: "Languages"
                font: Theme.title2
                color: Theme.label
            }
            Item { Layout.fillWidth: true }
            Switch {
                objectName: "autoDetectSwitch"
                text: "Auto-detect"
                checked: sheet.viewModel?.autoDetect ?? false
                onToggled: sheet.viewModel.autoDetect = checked
            }
            Item { implicitWidth: 20 }
            SheetCloseButton { objectName: "closeButton"; onClicked: sheet.dismiss() }
        }
        RowLayout {
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 16
            Text {
                objectName: "descriptionText"
                text: sheet.viewModel?.descriptionText ?? ""
                font.pixelSize: 13
                color: Theme.secondaryLabel
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ColumnLayout {
                spacing: 2
                Text {
                    text: "Selected"
                    font.pixelSize: 11
                    color: Theme.secondaryLabel
                    Layout.alignment: Qt.AlignRight
                }
                Text {
                    objectName: "countText"
                    text: "🌐 " + (sheet.viewModel?.countText ?? "")
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: Theme.label
                    Layout.alignment: Qt.AlignRight
                }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }
        GridView {
            id: grid
            objectName: "languageGrid"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 24
            clip: true
            cellWidth: Math.floor(width / 3)
            cellHeight: 44 + 12
            model: sheet.viewModel?.languages
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
            delegate: Item {
                id: cellSlot
                required property var modelData
                readonly property bool isSelected: sheet.selectedCodes.indexOf(modelData.code) >= 0
                width: grid.cellWidth
                height: grid.cellHeight
                AbstractButton {
                    objectName: "languageCell_" + cellSlot.modelData.code
                    Accessible.name: cellSlot.modelData.name
                    Accessible.checkable: true
                    Accessible.checked: cellSlot.isSelected
                    anchors.fill: parent
                    anchors.rightMargin: 8
                    anchors.bottomMargin: 12
                    onClicked: sheet.viewModel.toggleLanguage(cellSlot.modelData.code)
                    background: Rectangle {
                        radius: 8
                        color: cellSlot.isSelected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.1)
                                                   : Theme.controlBackground
                        border.width: cellSlot.isSelected ? 1.5 : 0
                        border.color: Theme.accent
                    }
                    // Anchors, not a layout: the cells are built while the sheet opens, and a
                    // layout in each of them made that first frame slow.
                    contentItem: Item {
                        Text {
                            id: flagText
                            // Whole pixels, as a layout would size it, so the names start where they did.
                            width: Math.ceil(implicitWidth)
                            text: cellSlot.modelData.flag
                            font.pixelSize: 18
                            font.family: "Noto Color Emoji"
                            anchors.left: parent.left
                            anchors.leftMargin: 14
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            text: cellSlot.modelData.name
                            font.pixelSize: 13
                            color: Theme.label
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            anchors.left: flagText.right
                            anchors.leftMargin: 10
                            anchors.right: parent.right
                            anchors.rightMargin: 14
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    FocusRing {}
                }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }
        RowLayout {
            Layout.margins: 24
            Item { Layout.fillWidth: true }
            Button {
                id: mainButton
                objectName: "saveAndCloseButton"
                text: "Save and close"
                highlighted: true
                onClicked: sheet.dismiss()
            }
        }
    }
}
