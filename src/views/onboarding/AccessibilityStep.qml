import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// Why the program needs to reach other applications' keys and selections, and whether it can.
// On X11 that trust needs no dialog; a Wayland session cannot give it at all.
Item {
    id: step
    objectName: "accessibilityStep"

    required property OnboardingViewModel onboarding
    property bool isCurrent: false
    readonly property bool isGranted: onboarding.accessibilityStatus === OnboardingViewModel.Granted
    // The page's title, which names the page for a screen reader.
    readonly property string title: header.title

    onIsCurrentChanged: if (isCurrent) onboarding.accessibilityStepAppeared()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 24

        Item { Layout.fillHeight: true }
        StepHeader {
            id: header
            symbol: "keyboard"
            title: qsTr("Enable Accessibility")
            subtitle: qsTr("Kelvora needs Accessibility permission to detect the Right Ctrl key and read selected text.")
        }
        Rectangle {
            objectName: "accessibilityCard"
            Layout.fillWidth: true
            implicitHeight: card.implicitHeight + 32
            radius: 12
            color: step.isGranted ? Qt.rgba(Theme.green.r, Theme.green.g, Theme.green.b, 0.1)
                                  : Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.05)
            border.width: 1
            border.color: step.isGranted ? Qt.rgba(Theme.green.r, Theme.green.g, Theme.green.b, 0.3)
                                         : Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.2)

            ColumnLayout {
                id: card
                anchors.fill: parent
                anchors.margins: 16
                spacing: 12

                RowLayout {
                    Layout.fillWidth: true
                    IconImage {
                        sourceSize: Qt.size(20, 20)
                        source: IconTable.source(step.isGranted ? "checkmark.circle.fill" : "hand.raised.circle")
                        color: step.isGranted ? Theme.green : Theme.accent
                    }
                    ColumnLayout {
                        spacing: 2
                        Label {
                            text: qsTr("Accessibility")
                            font.pixelSize: Theme.headline.pixelSize
                            font.weight: Font.DemiBold
                            color: Theme.label
                        }
                        Label {
                            text: qsTr("Required for reading selected text")
                            font.pixelSize: Theme.caption.pixelSize
                            color: Theme.secondaryLabel
                        }
                    }
                    Item { Layout.fillWidth: true }
                    Label {
                        objectName: "enabledLabel"
                        visible: step.isGranted
                        text: qsTr("Enabled")
                        font.pixelSize: Theme.caption.pixelSize
                        font.weight: Font.Medium
                        color: Theme.green
                    }
                }
                Rectangle {
                    visible: !step.isGranted
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Theme.separator
                }
                Label {
                    objectName: "accessibilityExplanation"
                    visible: !step.isGranted
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: step.onboarding.isWaylandSession
                          ? qsTr("Dictation and the hotkeys need an X11 session. Log out and log in again with X11 (Xorg).")
                          : qsTr("Click the button below and a system dialog will appear.")
                    font.pixelSize: Theme.subheadline.pixelSize
                    color: Theme.secondaryLabel
                }
                RowLayout {
                    visible: !step.isGranted && !step.onboarding.isWaylandSession
                    spacing: 12
                    ProminentButton {
                        objectName: "enableAccessibilityButton"
                        symbol: "checkmark.shield"
                        text: qsTr("Enable Accessibility")
                        onClicked: step.onboarding.requestAccessibilityPermission()
                    }
                    Button {
                        icon.source: IconTable.source("gear")
                        text: qsTr("Open Settings")
                        onClicked: step.onboarding.openAccessibilitySettings()
                    }
                }
            }
        }
        Label {
            objectName: "accessibilityConfirmation"
            visible: step.isGranted
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            text: qsTr("Permission enabled! Right Ctrl shortcuts will work.")
            font.pixelSize: Theme.subheadline.pixelSize
            color: Theme.green
        }
        Item { Layout.fillHeight: true }
    }
}
