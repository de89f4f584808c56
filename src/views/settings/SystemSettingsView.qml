import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The System page: theme, read-aloud voice and speeds, and the dictation sounds. Every control
// writes its setting on a user action only, so opening the page rewrites nothing.
ColumnLayout {
    id: page
    objectName: "systemSettingsView"

    // Tests hand in a model with their own settings and read-aloud service.
    property SystemSettingsViewModel viewModel: SystemSettingsViewModel {}
    property bool showVoiceSelector: false
    property bool showAdvancedSettings: false

    spacing: 24

    component Card: Rectangle {
        default property alias content: cardColumn.data
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight
        radius: 10
        color: Theme.controlBackground
        ColumnLayout {
            id: cardColumn
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0
        }
    }
    component Separator: Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        implicitHeight: 1
        color: Theme.separator
    }
    // A labelled rate slider; the model snaps what the slider reports before storing it.
    component RateGroup: ColumnLayout {
        id: group
        property string title
        property string valueText
        property string hint
        property alias slider: slider
        signal moved(double sliderValue)
        Layout.fillWidth: true
        Layout.margins: 12
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            Label {
                text: group.title
                font.pixelSize: 14
                color: Theme.label
            }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "valueText"
                text: group.valueText
                font.pixelSize: 14
                font.weight: Font.Medium
                color: Theme.secondaryLabel
            }
        }
        Slider {
            id: slider
            Accessible.name: group.title
            Layout.fillWidth: true
            snapMode: Slider.SnapAlways
            onMoved: group.moved(value)
        }
        Label {
            Layout.fillWidth: true
            text: group.hint
            wrapMode: Text.Wrap
            font: Theme.caption
            color: Theme.secondaryLabel
        }
    }
    component SwitchRow: RowLayout {
        id: switchRow
        property string title
        property string hint
        property alias checked: toggle.checked
        signal toggled(bool on)
        Layout.fillWidth: true
        Layout.margins: 12
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            // A layout grows no wider than its widest child allows: the texts fill, so the
            // switch keeps the row's trailing edge.
            Label {
                Layout.fillWidth: true
                text: switchRow.title
                font.pixelSize: 14
                color: Theme.label
            }
            Label {
                Layout.fillWidth: true
                visible: switchRow.hint !== ""
                text: switchRow.hint
                font: Theme.caption
                color: Theme.secondaryLabel
            }
        }
        Switch {
            id: toggle
            objectName: "switch"
            Accessible.name: switchRow.title
            Accessible.description: switchRow.hint
            onToggled: switchRow.toggled(checked)
        }
    }

    SettingsSection {
        Layout.fillWidth: true
        title: "Appearance"
        Card {
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 12
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Label {
                    text: "Theme"
                    font.pixelSize: 14
                    color: Theme.label
                }
                Item { Layout.fillWidth: true }
                SegmentedControl {
                    objectName: "themePicker"
                    name: "Theme"
                    readonly property var modes: ["system", "dark", "light"]
                    titles: ["System", "Dark", "Light"]
                    keys: modes
                    segmentNamePrefix: "themeSegment_"
                    currentIndex: modes.indexOf(page.viewModel.themeMode)
                    onActivated: index => page.viewModel.setThemeMode(modes[index])
                }
            }
        }
    }

    SettingsSection {
        Layout.fillWidth: true
        title: "Text-to-Speech"
        Card {
            VoiceSelectorRow {
                Layout.fillWidth: true
                systemModel: page.viewModel
                onAction: page.showVoiceSelector = true
            }
        }
        Card {
            Layout.topMargin: 12
            RateGroup {
                objectName: "speedGroup"
                title: "Speed"
                valueText: page.viewModel.speedText
                hint: "Adjusts how fast the voice speaks"
                slider.from: 0.7
                slider.to: 1.3
                slider.stepSize: 0.05
                slider.value: page.viewModel.settings.voiceSpeed
                onMoved: v => page.viewModel.moveSpeed(v)
            }
            Separator {}
            RateGroup {
                objectName: "speedBoostGroup"
                title: "Speed boost (G key)"
                valueText: page.viewModel.speedBoostText
                hint: "Press 'G' while hovering over the player to toggle speed boost"
                slider.from: 1.25
                slider.to: 2.0
                slider.stepSize: 0.25
                slider.value: page.viewModel.settings.speedBoostMultiplier
                onMoved: v => page.viewModel.moveSpeedBoost(v)
            }
        }
        AbstractButton {
            objectName: "advancedDisclosure"
            Accessible.name: "Advanced voice settings"
            Accessible.checkable: true
            Accessible.checked: page.showAdvancedSettings
            // Room between the chevron and words and the focus ring round them; they keep their
            // place in line with the cards.
            leftPadding: 6
            rightPadding: 6
            topPadding: 4
            bottomPadding: 4
            Layout.leftMargin: -6
            Layout.topMargin: 12
            contentItem: RowLayout {
                spacing: 6
                IconImage {
                    objectName: "disclosureChevron"
                    source: IconTable.source(page.showAdvancedSettings ? "chevron.down" : "chevron.right")
                    sourceSize: Qt.size(12, 12)
                    color: Theme.secondaryLabel
                }
                Text {
                    text: "Advanced voice settings"
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: Theme.label
                }
            }
            onClicked: page.showAdvancedSettings = !page.showAdvancedSettings
            FocusRing {}
        }
        Item {
            id: disclosure
            Layout.fillWidth: true
            Layout.topMargin: page.showAdvancedSettings ? 12 : 0
            implicitHeight: page.showAdvancedSettings && advanced.item ? advanced.item.implicitHeight : 0
            clip: true
            Behavior on implicitHeight { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
            Loader {
                id: advanced
                objectName: "advancedLoader"
                width: parent.width
                active: page.showAdvancedSettings || disclosure.implicitHeight > 0
                opacity: page.showAdvancedSettings ? 1 : 0
                y: page.showAdvancedSettings ? 0 : -height
                Behavior on opacity { NumberAnimation { duration: 200 } }
                Behavior on y { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                sourceComponent: AdvancedVoiceSettings {
                    systemModel: page.viewModel
                }
            }
        }
    }

    SettingsSection {
        Layout.fillWidth: true
        title: "Sound"
        Card {
            SwitchRow {
                objectName: "soundEffectsRow"
                title: "Dictation sound effects"
                checked: page.viewModel.settings.dictationSoundEffectsEnabled
                onToggled: on => page.viewModel.settings.dictationSoundEffectsEnabled = on
            }
            Separator {}
            SwitchRow {
                objectName: "muteMusicRow"
                title: "Mute music while dictating"
                hint: "Mutes all system audio during recording"
                checked: page.viewModel.settings.muteMusicWhileDictating
                onToggled: on => page.viewModel.settings.muteMusicWhileDictating = on
            }
        }
    }

    SheetHost {
        objectName: "voiceSheet"
        isPresented: page.showVoiceSelector
        parentWindow: page.Window.window
        title: "Choose a voice"
        sheet: Component {
            VoiceSelectorSheet {
                systemModel: page.viewModel
                ttsService: page.viewModel.ttsService
            }
        }
        onDismissed: page.showVoiceSelector = false
    }
}
