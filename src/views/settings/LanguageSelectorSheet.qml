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
                Accessible.name: text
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
        // One stop of the Tab order, as the other lists are: the arrows walk the cells, Space
        // toggles the one the keyboard is on, and the view keeps that cell shown.
        GridView {
            id: grid
            objectName: "languageGrid"
            Accessible.role: Accessible.List
            Accessible.name: "Languages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The cells keep a few points inside their slots, where their rings are drawn:
            // the margins make up for them, so that the cells line up 24 points in. The scroll
            // bar runs in a gutter of its own on the right, clear of the cells.
            Layout.leftMargin: 20
            Layout.rightMargin: 8
            Layout.topMargin: 18
            Layout.bottomMargin: 18
            clip: true
            activeFocusOnTab: count > 0
            cellWidth: Math.floor((width - 12) / 3)
            cellHeight: 44 + 12
            model: sheet.viewModel?.languages
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

            // A cell clicked takes no ring; the next key brings it back.
            property bool pointerChose: false

            function toggleCurrent() {
                if (grid.currentItem)
                    sheet.viewModel.toggleLanguage(grid.currentItem.code);
            }
            Keys.onPressed: event => {
                grid.pointerChose = false;
                if (event.key === Qt.Key_Space) {
                    grid.toggleCurrent();
                    event.accepted = true;
                }
            }
            // Tab into a grid scrolled away from its current cell starts on the first cell in view.
            onActiveFocusChanged: {
                if (!activeFocus)
                    pointerChose = false;
                else if (currentItem && (currentItem.y + currentItem.height <= contentY || currentItem.y >= contentY + height))
                    currentIndex = Math.max(0, indexAt(cellWidth / 2, contentY + cellHeight / 2));
            }

            delegate: Item {
                id: cellSlot
                required property var modelData
                required property int index
                readonly property string code: modelData.code
                readonly property bool isSelected: sheet.selectedCodes.indexOf(modelData.code) >= 0
                readonly property bool ringed: grid.activeFocus && grid.currentIndex === index && !grid.pointerChose
                // The cell the keyboard is on has the focus: it is what a screen reader names.
                Accessible.role: Accessible.CheckBox
                Accessible.name: modelData.name
                Accessible.checkable: true
                Accessible.checked: isSelected
                width: grid.cellWidth
                height: grid.cellHeight
                AbstractButton {
                    objectName: "languageCell_" + cellSlot.modelData.code
                    Accessible.ignored: true
                    // The grid is the stop; a click leaves the keyboard where it was.
                    focusPolicy: Qt.NoFocus
                    anchors.fill: parent
                    anchors.leftMargin: 4
                    anchors.rightMargin: 4
                    anchors.topMargin: 6
                    anchors.bottomMargin: 6
                    onClicked: {
                        grid.currentIndex = cellSlot.index;
                        grid.pointerChose = true;
                        sheet.viewModel.toggleLanguage(cellSlot.code);
                    }
                    // Among chosen cells, each edged in the accent, the keyboard's cell is told
                    // apart by a deeper fill under a heavier ring.
                    background: Rectangle {
                        radius: 8
                        color: cellSlot.isSelected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, cellSlot.ringed ? 0.3 : 0.1)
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
                    FocusRing {
                        shown: cellSlot.ringed
                        outset: 4
                        border.width: 3
                    }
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
