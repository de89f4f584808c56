import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The microphone permission, then a practice dictation of a sample sentence.
Item {
    id: step
    objectName: "microphonePracticeStep"

    required property OnboardingViewModel onboarding
    property DictationService dictation: null
    property bool isCurrent: false
    readonly property bool isGranted: onboarding.microphoneStatus === OnboardingViewModel.Granted
    readonly property string sampleText: "The quick brown fox jumps over the lazy dog."
    // The title shown, which names the page for a screen reader.
    readonly property string title: isGranted ? practiceHeading.text : permissionHeader.title

    MicrophonePracticeStepModel {
        id: practice
        objectName: "practiceModel"
        dictation: step.dictation
        onboarding: step.onboarding
    }

    onIsCurrentChanged: {
        if (isCurrent)
            onboarding.microphoneStepAppeared();
        else
            practiceSaid.visible = false;
    }

    // A new transcript with the praise, said as it arrives while the keyboard stays on the
    // page's buttons. Said once: a page coming back shows again what it held, and a screen
    // reader would take the shown transcript for a new one, so the words leave with the page.
    HiddenAnnouncement {
        id: practiceSaid
        objectName: "practiceSaid"
        Accessible.description: successText.text
    }
    Connections {
        target: practice
        function onPracticed() {
            if (step.isCurrent)
                practiceSaid.say(practice.practiceText);
        }
    }

    ColumnLayout {
        objectName: "microphonePermissionCard"
        visible: !step.isGranted
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 20

        StepHeader {
            id: permissionHeader
            symbol: "mic.fill"
            symbolSize: 48
            title: qsTr("Enable Microphone")
            subtitle: qsTr("Required for voice dictation.")
        }
        PermissionButton {
            objectName: "enableMicrophoneButton"
            Layout.alignment: Qt.AlignHCenter
            status: step.onboarding.microphoneStatus
            title: qsTr("Enable Microphone")
            onClicked: step.onboarding.requestMicrophonePermission()
        }
        Button {
            objectName: "openMicrophoneSettingsButton"
            visible: step.onboarding.microphoneStatus === OnboardingViewModel.Denied
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Open Settings")
            font.pixelSize: Theme.caption.pixelSize
            onClicked: step.onboarding.openMicrophoneSettings()
        }
    }

    ColumnLayout {
        objectName: "practiceArea"
        visible: step.isGranted
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 20

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            IconImage {
                sourceSize: Qt.size(16, 16)
                source: IconTable.source("checkmark.circle.fill")
                color: Theme.green
            }
            Label {
                text: qsTr("Microphone enabled")
                font.pixelSize: Theme.subheadline.pixelSize
                color: Theme.green
            }
        }
        Heading {
            id: practiceHeading
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Try it out")
            font.pixelSize: Theme.title2.pixelSize
            font.weight: Font.DemiBold
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.StyledText
            text: qsTr("Press <b>Right Ctrl</b> to start, speak, then <b>Right Ctrl</b> again to stop:")
            color: Theme.secondaryLabel
            // A screen reader says the words; the bold marks are only for the eye.
            Accessible.name: text.replace(/<[^>]*>/g, "")
        }
        Label {
            Layout.fillWidth: true
            padding: 12
            wrapMode: Text.WordWrap
            text: "\"" + step.sampleText + "\""
            font.pixelSize: 15
            font.weight: Font.Medium
            font.italic: true
            color: Theme.label
            background: Rectangle {
                radius: 8
                color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.1)
            }
        }
        Rectangle {
            objectName: "practiceBox"
            Layout.fillWidth: true
            Layout.preferredHeight: 60
            radius: 8
            color: Theme.textBackground
            border.width: practice.boxLook === MicrophonePracticeStepModel.Idle ? 1 : 2
            border.color: practice.boxLook === MicrophonePracticeStepModel.Listening ? Theme.accent
                        : practice.boxLook === MicrophonePracticeStepModel.Transcribed ? Theme.green
                        : Qt.rgba(Theme.gray.r, Theme.gray.g, Theme.gray.b, 0.3)
            Label {
                objectName: "practiceBoxText"
                anchors.fill: parent
                anchors.margins: 12
                elide: Text.ElideRight
                maximumLineCount: 2
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: practice.boxText
                color: practice.practiceText.length > 0 ? Theme.label : Theme.secondaryLabel
            }
        }
        // The recording's row says itself to a screen reader as it comes.
        RowLayout {
            objectName: "listeningRow"
            Accessible.role: Accessible.Notification
            Accessible.name: qsTr("Listening...")
            visible: practice.isListening
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            Rectangle {
                width: 8
                height: 8
                radius: 4
                color: Theme.red
            }
            Label {
                text: qsTr("Press Right Ctrl again when done")
                font.pixelSize: Theme.caption.pixelSize
                color: Theme.secondaryLabel
            }
        }
        RowLayout {
            id: keyHint
            objectName: "keyHint"
            visible: practice.showsKeyHint
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 4
            spacing: 6
            IconImage {
                id: keyHintIcon
                Layout.alignment: Qt.AlignTop
                sourceSize: Qt.size(11, 11)
                source: IconTable.source("info.circle")
                color: Theme.secondaryLabel
            }
            Label {
                objectName: "keyHintText"
                // Wraps only where the page is narrower than the hint; the row stays centred.
                Layout.maximumWidth: keyHint.parent.width - keyHintIcon.width - keyHint.spacing
                wrapMode: Text.WordWrap
                text: qsTr("If Right Ctrl switches the layout or types accents, change it in your keyboard settings")
                font.pixelSize: Theme.caption2.pixelSize
                color: Theme.secondaryLabel
            }
        }
        RowLayout {
            objectName: "practiceSuccess"
            visible: step.onboarding.hasPracticed
            Layout.alignment: Qt.AlignHCenter
            spacing: 6
            IconImage {
                sourceSize: Qt.size(16, 16)
                source: IconTable.source("hand.thumbsup.fill")
                color: Theme.green
            }
            Label {
                id: successText
                objectName: "practiceSuccessText"
                text: qsTr("Nice! You're ready to go.")
                font.pixelSize: Theme.subheadline.pixelSize
                color: Theme.green
            }
        }
    }
}
