import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The chosen voice with its preview button and "Change".
Item {
    id: row
    objectName: "voiceSelectorRow"

    required property SystemSettingsViewModel systemModel
    signal action()

    readonly property bool isPlaying: row.systemModel.hasSelectedVoice
                                      && row.systemModel.previewingVoiceId === row.systemModel.selectedVoiceId

    implicitHeight: layout.implicitHeight + 24

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 14

        Rectangle {
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            radius: 22
            color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.1)
            Text {
                objectName: "voiceInitial"
                anchors.centerIn: parent
                text: row.systemModel.selectedVoiceInitial
                font.pixelSize: 18
                font.weight: Font.DemiBold
                color: Theme.accentText
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "voiceName"
                text: row.systemModel.selectedVoiceName
                font.pixelSize: 15
                font.weight: Font.Medium
                color: Theme.label
            }
            Label {
                Layout.fillWidth: true
                text: row.systemModel.selectedVoiceDescription
                elide: Text.ElideRight
                font.pixelSize: 13
                color: Theme.secondaryLabel
            }
        }
        AbstractButton {
            objectName: "rowPreviewButton"
            Accessible.name: (row.isPlaying ? "Stop preview " : "Preview voice ") + row.systemModel.selectedVoiceName
            visible: row.systemModel.hasSelectedVoice
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            ToolTip.visible: hovered
            ToolTip.text: "Preview voice"
            background: Rectangle {
                radius: 16
                color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.1)
            }
            contentItem: Item {
                IconImage {
                    objectName: "rowPreviewIcon"
                    anchors.centerIn: parent
                    source: IconTable.source(row.isPlaying ? "stop.fill" : "play.fill")
                    sourceSize: Qt.size(12, 12)
                    color: Theme.accent
                }
            }
            onClicked: row.systemModel.togglePreview(row.systemModel.selectedVoiceId)
            FocusRing {}
        }
        Button {
            objectName: "changeVoiceButton"
            text: "Change"
            Accessible.name: text + " voice"
            Accessible.description: row.systemModel.selectedVoiceName
            onClicked: row.action()
        }
    }
}
