import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The AI assistant chooser of command mode: a click stores the provider and closes the sheet.
Rectangle {
    id: sheet
    objectName: "aiProviderSelectorSheet"
    signal dismiss()

    // Null only while the file is loaded on its own.
    property AIProviderSelectorSheetModel viewModel

    readonly property var details: ({
        "ChatGPT": { symbol: "bubble.left.and.bubble.right", description: "OpenAI's conversational AI" },
        "Claude": { symbol: "brain", description: "Anthropic's helpful assistant" },
        "Perplexity": { symbol: "magnifyingglass", description: "AI-powered search engine" }
    })

    implicitWidth: 400
    implicitHeight: 350
    color: Theme.windowBackground

    RowGroup {
        id: group
        rows: providers
        current: Math.max(0, (sheet.viewModel?.providers ?? []).indexOf(sheet.viewModel?.selectedProvider))
    }

    Connections {
        target: sheet.viewModel
        function onDismiss() { sheet.dismiss(); }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.margins: 24
            Text {
                text: "Select AI Assistant"
                font: Theme.title2
                color: Theme.label
            }
            Item { Layout.fillWidth: true }
            SheetCloseButton {
                objectName: "closeButton"
                onClicked: sheet.dismiss()
            }
        }
        Text {
            text: "Choose where to send your voice commands"
            font.pixelSize: 13
            color: Theme.secondaryLabel
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 16
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }
        ColumnLayout {
            Layout.margins: 24
            spacing: 12
            Repeater {
                id: providers
                model: sheet.viewModel?.providers
                delegate: ChoiceButton {
                    id: option
                    required property string modelData
                    required property int index
                    readonly property bool isSelected: sheet.viewModel?.selectedProvider === modelData
                    objectName: "providerRow_" + modelData
                    Accessible.name: modelData
                    checked: isSelected
                    focusPolicy: group.isStop(index) ? Qt.StrongFocus : Qt.ClickFocus
                    Keys.onUpPressed: group.move(index, -1)
                    Keys.onDownPressed: group.move(index, 1)
                    onActiveFocusChanged: if (activeFocus) group.entered(index)
                    Layout.fillWidth: true
                    topPadding: 14
                    bottomPadding: 14
                    leftPadding: 16
                    rightPadding: 16
                    onClicked: sheet.viewModel.choose(modelData)
                    background: Rectangle {
                        radius: 10
                        color: option.isSelected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.08)
                                                 : Theme.controlBackground
                        border.width: option.isSelected ? 2 : 1
                        border.color: option.isSelected ? Theme.accent : Qt.rgba(0.5, 0.5, 0.5, 0.2)
                    }
                    contentItem: RowLayout {
                        spacing: 14
                        IconImage {
                            source: IconTable.source(sheet.details[option.modelData].symbol)
                            color: option.isSelected ? Theme.accent : Theme.label
                            Layout.preferredWidth: 18
                            Layout.preferredHeight: 18
                            Layout.leftMargin: 7
                            Layout.rightMargin: 7
                        }
                        // The texts fill the column so that it can take the row's spare width: a
                        // column that cannot grow leaves the row to spread the spare width
                        // between its items, and each name would start where its text's length put it.
                        ColumnLayout {
                            spacing: 2
                            Layout.fillWidth: true
                            Text {
                                objectName: "providerName"
                                Layout.fillWidth: true
                                text: option.modelData
                                elide: Text.ElideRight
                                font.pixelSize: 14
                                font.weight: Font.Medium
                                color: Theme.label
                            }
                            Text {
                                Layout.fillWidth: true
                                text: sheet.details[option.modelData].description
                                elide: Text.ElideRight
                                font.pixelSize: 12
                                color: Theme.secondaryLabel
                            }
                        }
                        IconImage {
                            visible: option.isSelected
                            source: IconTable.source("checkmark.circle.fill")
                            color: Theme.accent
                            Layout.preferredWidth: 18
                            Layout.preferredHeight: 18
                        }
                    }
                    FocusRing {}
                }
            }
        }
        Item { Layout.fillHeight: true }
    }
}
