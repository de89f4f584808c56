import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The voice list with a preview for each. No preview started here outlives the sheet.
Rectangle {
    id: sheet
    objectName: "voiceSelectorSheet"

    required property SystemSettingsViewModel systemModel
    required property InstantTTSService ttsService
    signal dismiss()

    implicitWidth: 500
    implicitHeight: 550
    color: Theme.windowBackground

    RowGroup {
        id: group
        rows: voices
        current: Math.max(0, sheet.systemModel.voices.findIndex(voice => voice.id === sheet.systemModel.settings.preferredVoiceId))
    }

    // Whatever closes the sheet destroys it; the page's model may already be gone by then.
    Component.onDestruction: sheet.ttsService.stopPreview()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 24
            Text {
                text: "Choose a voice"
                font.pixelSize: Theme.title2.pixelSize
                font.weight: Font.DemiBold
                color: Theme.label
            }
            Item { Layout.fillWidth: true }
            AbstractButton {
                objectName: "closeButton"
                Accessible.name: "Close"
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
                background: Rectangle {
                    radius: 14
                    color: Theme.controlBackground
                }
                contentItem: Item {
                    IconImage {
                        anchors.centerIn: parent
                        source: IconTable.source("xmark")
                        sourceSize: Qt.size(14, 14)
                        color: Theme.secondaryLabel
                    }
                }
                onClicked: {
                    sheet.systemModel.stopPreview()
                    sheet.dismiss()
                }
                FocusRing {}
            }
        }
        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 16
            text: "Preview each voice to find the one that suits you best"
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: Theme.secondaryLabel
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.separator
        }
        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            clip: true

            ColumnLayout {
                x: 24
                y: 24
                width: scroll.availableWidth - 48
                spacing: 12
                Repeater {
                    id: voices
                    model: sheet.systemModel.voices
                    VoiceOptionRow {
                        required property var modelData
                        required property int index
                        tabStop: group.isStop(index)
                        Keys.onUpPressed: group.move(index, -1)
                        Keys.onDownPressed: group.move(index, 1)
                        onActiveFocusChanged: if (activeFocus) group.entered(index)
                        Layout.fillWidth: true
                        voice: modelData
                        isSelected: sheet.systemModel.settings.preferredVoiceId === modelData.id
                        isPlaying: sheet.systemModel.previewingVoiceId === modelData.id
                        onSelect: sheet.systemModel.chooseVoice(modelData.id)
                        onPreview: sheet.systemModel.togglePreview(modelData.id)
                    }
                }
                Item { implicitHeight: 24 }
            }
        }
    }
}
