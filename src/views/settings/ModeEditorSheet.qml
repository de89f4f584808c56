import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The mode editor: a name and a transformation prompt. Return in the prompt types a line
// break; Return elsewhere confirms while the button is enabled; Escape cancels.
Rectangle {
    id: sheet
    objectName: "modeEditorSheetContent"
    signal dismiss()

    // Null only while the file is loaded on its own.
    property ModeEditorSheetModel viewModel
    readonly property string heading: viewModel?.title ?? ""

    function confirm() {
        if (sheet.viewModel && sheet.viewModel.canConfirm && sheet.viewModel.confirm())
            sheet.dismiss();
    }

    implicitWidth: 500
    implicitHeight: 450
    color: Theme.windowBackground
    focus: true
    ReturnKeyButton { button: confirmButton }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.margins: 24
            Text {
                objectName: "editorTitle"
                text: sheet.viewModel?.title ?? ""
                font: Theme.title2
                color: Theme.label
            }
            Item { Layout.fillWidth: true }
            SheetCloseButton { objectName: "closeButton"; onClicked: sheet.dismiss() }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }
        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            contentWidth: availableWidth
            ColumnLayout {
                width: scroll.availableWidth
                spacing: 20
                Item { implicitHeight: 4 }
                ColumnLayout {
                    spacing: 8
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    Text { text: "Name"; font.pixelSize: 13; font.weight: Font.Medium; color: Theme.label }
                    TextField {
                        objectName: "nameField"
                        Accessible.name: "Name"
                        Layout.fillWidth: true
                        placeholderText: "Mode name"
                        text: sheet.viewModel?.name ?? ""
                        enabled: !(sheet.viewModel?.isBuiltIn ?? false)
                        focus: enabled
                        color: enabled ? Theme.label : Theme.secondaryLabel
                        placeholderTextColor: Theme.tertiaryLabel
                        background: Rectangle {
                            radius: 6
                            color: Theme.textBackground
                            opacity: parent.enabled ? 1 : 0.6
                            border.width: 1
                            border.color: parent.activeFocus ? Theme.accent : Theme.separator
                        }
                        onTextEdited: sheet.viewModel.name = text
                    }
                }
                ColumnLayout {
                    spacing: 8
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    Text { text: "Transformation Prompt"; font.pixelSize: 13; font.weight: Font.Medium; color: Theme.label }
                    Text {
                        text: "Instructions for how to transform your dictation. Leave empty for clean transcription only."
                        font.pixelSize: 12
                        color: Theme.secondaryLabel
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    TextArea {
                        objectName: "promptEditor"
                        Accessible.name: "Transformation Prompt"
                        Layout.fillWidth: true
                        Layout.minimumHeight: 150
                        padding: 8
                        wrapMode: TextEdit.Wrap
                        font.pixelSize: 13
                        color: Theme.label
                        text: sheet.viewModel?.systemPrompt ?? ""
                        focus: sheet.viewModel?.isBuiltIn ?? false
                        onTextChanged: if (sheet.viewModel && text !== sheet.viewModel.systemPrompt) sheet.viewModel.systemPrompt = text
                        background: Rectangle {
                            radius: 8
                            color: Theme.textBackground
                            border.width: 1
                            border.color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
                        }
                    }
                }
                RowLayout {
                    objectName: "builtInNote"
                    visible: sheet.viewModel?.isBuiltIn ?? false
                    spacing: 6
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    IconImage {
                        source: IconTable.source("lock.fill")
                        color: Theme.secondaryLabel
                        Layout.preferredWidth: 11
                        Layout.preferredHeight: 11
                    }
                    Text {
                        text: "Built-in modes can be customized but not renamed or deleted"
                        font.pixelSize: 12
                        color: Theme.secondaryLabel
                    }
                }
                Item { implicitHeight: 4 }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }
        RowLayout {
            Layout.margins: 24
            Button {
                objectName: "cancelButton"
                text: "Cancel"
                onClicked: sheet.dismiss()
            }
            Item { Layout.fillWidth: true }
            Button {
                id: confirmButton
                objectName: "confirmButton"
                text: sheet.viewModel?.confirmTitle ?? ""
                highlighted: true
                enabled: sheet.viewModel?.canConfirm ?? false
                onClicked: sheet.confirm()
            }
        }
    }
}
