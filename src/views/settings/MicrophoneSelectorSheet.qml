import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The microphone sheet: a click stores the row's choice and the sheet stays open.
Rectangle {
    id: sheet
    objectName: "microphoneSelectorSheet"
    signal dismiss()

    // Null only while the file is loaded on its own.
    property MicrophoneSelectorSheetModel viewModel

    implicitWidth: 500
    implicitHeight: 400
    color: Theme.windowBackground

    RowGroup {
        id: group
        rows: microphones
        current: Math.max(0, (sheet.viewModel?.rows ?? []).findIndex(row => row.isSelected))
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.margins: 24
            Text {
                objectName: "sheetTitle"
                text: "Microphone"
                font: Theme.title2
                color: Theme.label
            }
            Item { Layout.fillWidth: true }
            SheetCloseButton {
                objectName: "closeButton"
                onClicked: sheet.dismiss()
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }
        ScrollView {
            objectName: "microphoneList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            contentWidth: availableWidth
            ColumnLayout {
                width: parent.width
                spacing: 12
                Item { implicitHeight: 12 }
                Repeater {
                    id: microphones
                    model: sheet.viewModel?.rows
                    delegate: ChoiceButton {
                        id: option
                        required property var modelData
                        required property int index
                        objectName: "microphoneRow_" + index
                        Accessible.name: modelData.title
                        checked: modelData.isSelected
                        focusPolicy: group.isStop(index) ? Qt.StrongFocus : Qt.ClickFocus
                        Keys.onUpPressed: group.move(index, -1)
                        Keys.onDownPressed: group.move(index, 1)
                        onActiveFocusChanged: if (activeFocus) group.entered(index)
                        Layout.fillWidth: true
                        Layout.leftMargin: 24
                        Layout.rightMargin: 24
                        padding: 14
                        leftPadding: 16
                        rightPadding: 16
                        onClicked: sheet.viewModel.choose(index)
                        background: Rectangle {
                            radius: 10
                            color: Theme.controlBackground
                            border.width: option.modelData.isSelected ? 2 : 1
                            border.color: option.modelData.isSelected ? Theme.accent : Qt.rgba(0.5, 0.5, 0.5, 0.2)
                        }
                        contentItem: RowLayout {
                            ColumnLayout {
                                spacing: 4
                                Layout.fillWidth: true
                                Text {
                                    objectName: "rowTitle"
                                    text: option.modelData.title
                                    font.pixelSize: 14
                                    font.weight: Font.Medium
                                    color: Theme.label
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    Layout.fillWidth: true
                                }
                                Text {
                                    objectName: "rowSubtitle"
                                    visible: text !== ""
                                    text: option.modelData.subtitle
                                    font.pixelSize: 12
                                    color: Theme.secondaryLabel
                                    Layout.fillWidth: true
                                }
                            }
                            // A fixed mark of the chosen row; it reads no level.
                            Row {
                                objectName: "levelIndicator"
                                visible: option.modelData.isSelected
                                spacing: 2
                                Repeater {
                                    model: 5
                                    Rectangle {
                                        required property int index
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 3
                                        height: 8 + 3 * index
                                        radius: 1
                                        color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
                                    }
                                }
                            }
                        }
                        FocusRing {}
                    }
                }
                Item { implicitHeight: 12 }
            }
        }
    }
}
