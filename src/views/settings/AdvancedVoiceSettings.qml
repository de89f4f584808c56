import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvora

// The four voice values besides the speed, and the reset that also puts the speed back.
Rectangle {
    id: panel
    objectName: "advancedVoiceSettings"

    required property SystemSettingsViewModel systemModel

    implicitHeight: column.implicitHeight + 32
    radius: 10
    color: Qt.rgba(Theme.controlBackground.r, Theme.controlBackground.g, Theme.controlBackground.b, 0.5)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        VoiceSettingSlider {
            objectName: "stabilitySlider"
            Layout.fillWidth: true
            title: "Stability"
            value: panel.systemModel.settings.voiceStability
            valueText: panel.systemModel.stabilityText
            description: "Lower values make the voice more expressive and variable. Higher values make it more consistent."
            lowLabel: "More variable"
            highLabel: "More stable"
            onMoved: v => panel.systemModel.moveStability(v)
        }
        VoiceSettingSlider {
            objectName: "similaritySlider"
            Layout.fillWidth: true
            title: "Clarity + Similarity"
            value: panel.systemModel.settings.voiceSimilarityBoost
            valueText: panel.systemModel.similarityText
            description: "Higher values make the voice clearer and closer to the original. Lower values sound more natural."
            lowLabel: "Natural"
            highLabel: "Clear"
            onMoved: v => panel.systemModel.moveSimilarity(v)
        }
        VoiceSettingSlider {
            objectName: "styleSlider"
            Layout.fillWidth: true
            title: "Style Exaggeration"
            value: panel.systemModel.settings.voiceStyle
            valueText: panel.systemModel.styleText
            description: "Amplifies the style of the original voice. Higher values are more expressive but may introduce artifacts."
            lowLabel: "Neutral"
            highLabel: "Expressive"
            onMoved: v => panel.systemModel.moveStyle(v)
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    text: "Speaker Boost"
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: Theme.label
                }
                Text {
                    Layout.fillWidth: true
                    text: "Enhances similarity to the original speaker (may increase latency)"
                    wrapMode: Text.Wrap
                    font: Theme.caption
                    color: Theme.secondaryLabel
                }
            }
            Switch {
                objectName: "speakerBoostSwitch"
                Accessible.name: "Speaker Boost"
                checked: panel.systemModel.settings.voiceSpeakerBoost
                onToggled: panel.systemModel.settings.voiceSpeakerBoost = checked
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            Item { Layout.fillWidth: true }
            AbstractButton {
                objectName: "resetButton"
                text: "Reset to defaults"
                // Room between the words and the focus ring round them; the words keep their
                // place at the panel's edge.
                leftPadding: 8
                rightPadding: 8
                topPadding: 4
                bottomPadding: 4
                Layout.rightMargin: -8
                contentItem: Text {
                    text: parent.text
                    font.pixelSize: 13
                    color: Theme.accentText
                }
                onClicked: panel.systemModel.resetVoiceDefaults()
                FocusRing {}
            }
        }
    }
}
