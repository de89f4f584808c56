import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The Data & Privacy page. The switch only asks: the warnings' buttons change privacy mode.
ColumnLayout {
    id: page
    objectName: "privacySettingsView"

    // Tests hand in a model with their own backend and desktop.
    property PrivacySettingsViewModel viewModel: PrivacySettingsViewModel {}

    spacing: 24

    // A rounded box on a tint, its content inset by the standard spacing.
    component Box: Rectangle {
        default property alias content: boxColumn.data
        property alias spacing: boxColumn.spacing
        Layout.fillWidth: true
        implicitHeight: boxColumn.implicitHeight + 16
        radius: 10
        color: Theme.controlBackground
        ColumnLayout {
            id: boxColumn
            anchors.fill: parent
            anchors.margins: 8
            spacing: 8
        }
    }
    // A link to a page of the web site.
    component WebLink: AbstractButton {
        id: link
        property string symbol
        Layout.fillWidth: true
        contentItem: RowLayout {
            spacing: 6
            IconImage {
                source: IconTable.source(link.symbol)
                sourceSize: Qt.size(14, 14)
                color: Theme.accent
            }
            Text {
                text: link.text
                font: Theme.body
                color: Theme.accentText
            }
            Item {
                Layout.fillWidth: true
            }
            IconImage {
                source: IconTable.source("arrow.up.right.square")
                sourceSize: Qt.size(11, 11)
                color: Theme.accent
            }
        }
        FocusRing {}
    }

    SettingsSection {
        Layout.fillWidth: true
        title: "Privacy Mode"

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 16

            Box {
                objectName: "modeCard"
                color: page.viewModel.privacyMode ? Qt.rgba(Theme.green.r, Theme.green.g, Theme.green.b, 0.1)
                                                  : Theme.controlBackground
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 16
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        spacing: 6
                        RowLayout {
                            IconImage {
                                source: IconTable.source(page.viewModel.modeSymbol)
                                sourceSize: Qt.size(20, 20)
                                color: page.viewModel.privacyMode ? Theme.green : Theme.secondaryLabel
                            }
                            Label {
                                objectName: "modeTitle"
                                text: page.viewModel.modeTitle
                                font: Theme.headline
                                color: Theme.label
                            }
                            BusyIndicator {
                                objectName: "privacyProgress"
                                Layout.leftMargin: 4
                                Layout.preferredWidth: 20
                                Layout.preferredHeight: 20
                                visible: page.viewModel.showsProgress
                                running: visible
                                scale: 0.7
                            }
                        }
                        Label {
                            objectName: "modeDescription"
                            Layout.fillWidth: true
                            text: page.viewModel.modeDescription
                            wrapMode: Text.Wrap
                            font: Theme.subheadline
                            color: Theme.secondaryLabel
                        }
                    }
                    Switch {
                        id: privacySwitch
                        objectName: "privacySwitch"
                        Accessible.name: page.viewModel.modeTitle
                        Layout.alignment: Qt.AlignTop
                        checked: page.viewModel.privacyMode
                        enabled: !page.viewModel.isUpdatingPrivacyMode
                        onToggled: {
                            page.viewModel.requestPrivacyMode(checked)
                            // The flip asks; the switch keeps showing the setting.
                            checked = Qt.binding(() => page.viewModel.privacyMode)
                        }
                    }
                }
            }

            Box {
                objectName: "infoBox"
                color: page.viewModel.privacyMode ? Theme.controlBackground
                                                  : Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.1)
                Label {
                    text: page.viewModel.privacyMode ? "Turn off Privacy Mode to:" : "Sync enabled:"
                    font.pixelSize: Theme.caption.pixelSize
                    font.weight: Font.Medium
                    color: Theme.label
                }
                PrivacyInfoRow {
                    Layout.fillWidth: true
                    visible: page.viewModel.privacyMode
                    icon: "arrow.triangle.2.circlepath"
                    text: "Sync across devices"
                    detail: "Access dictation history on all your computers"
                }
                PrivacyInfoRow {
                    Layout.fillWidth: true
                    visible: page.viewModel.privacyMode
                    icon: "clock.arrow.circlepath"
                    text: "Never lose your work"
                    detail: "Cloud backup of all transcripts"
                }
                PrivacyInfoRow {
                    Layout.fillWidth: true
                    visible: !page.viewModel.privacyMode
                    icon: "checkmark.circle.fill"
                    text: "Dictation history syncs across devices"
                    detail: "Available on all your computers"
                    highlighted: true
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                spacing: 10
                IconImage {
                    source: IconTable.source("hand.raised.fill")
                    sourceSize: Qt.size(14, 14)
                    color: Theme.green
                }
                Label {
                    Layout.fillWidth: true
                    text: "We never train on your data or sell it. Your data is yours."
                    wrapMode: Text.Wrap
                    font: Theme.caption
                    color: Theme.secondaryLabel
                }
            }
        }
    }

    SettingsSection {
        Layout.fillWidth: true
        title: "Dictation History"

        Box {
            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Label {
                        objectName: "countLine"
                        Layout.fillWidth: true
                        // With failed dictations counted apart, the line may need a second one.
                        wrapMode: Text.WordWrap
                        text: page.viewModel.countLine
                        font: Theme.subheadline
                        color: Theme.label
                    }
                    Label {
                        objectName: "storageLine"
                        Layout.fillWidth: true
                        text: page.viewModel.storageLine
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        font: Theme.caption
                        color: Theme.secondaryLabel
                    }
                }
                Button {
                    objectName: "deleteHistoryButton"
                    text: "Delete All Dictation History"
                    // Said with what it deletes, which stands beside it.
                    Accessible.description: page.viewModel.countLine
                    icon.source: IconTable.source("trash")
                    icon.width: 14
                    icon.height: 14
                    destructive: true
                    onClicked: page.viewModel.requestDeleteHistory()
                }
            }
        }
    }

    SettingsSection {
        Layout.fillWidth: true
        title: "Learn More"

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 12
            WebLink {
                objectName: "dataControlsLink"
                symbol: "globe"
                text: "Data Controls on Web"
                onClicked: page.viewModel.openDataControls()
            }
            WebLink {
                objectName: "privacyPolicyLink"
                symbol: "doc.text"
                text: "Privacy Policy"
                onClicked: page.viewModel.openPrivacyPolicy()
            }
        }
    }

    SettingsAlert {
        id: deleteAlert
        objectName: "deleteConfirmation"
        title: "Delete All Dictation History?"
        message: "This will permanently delete all your dictation transcripts and audio recordings from this device. This cannot be undone."
        buttons: ["Cancel", "Delete"]
        destructive: ["Delete"]
        onClosed: page.viewModel.showingDeleteConfirmation = false
        onAnswered: button => {
            if (button === "Delete")
                page.viewModel.deleteHistory()
        }
    }
    SettingsAlert {
        id: offWarning
        objectName: "privacyModeOffWarning"
        title: "Enable Cross-Device Sync?"
        message: "Your dictation history will sync across all your devices.\n\nWe never train on your data or sell it - your data is always yours.\n\nYour existing local dictations will be uploaded."
        buttons: ["Cancel", "Enable Sync"]
        onClosed: page.viewModel.showingPrivacyModeOffWarning = false
        onAnswered: button => {
            if (button === "Enable Sync")
                page.viewModel.enableSync()
        }
    }
    SettingsAlert {
        id: onWarning
        objectName: "privacyModeOnWarning"
        title: "Turn On Privacy Mode?"
        message: "New dictations will only be stored locally on this device.\n\nWould you like to delete your existing dictations from our servers?"
        buttons: ["Cancel", "Keep Server Data", "Delete Server Data"]
        destructive: ["Delete Server Data"]
        onClosed: page.viewModel.showingPrivacyModeOnWarning = false
        onAnswered: button => {
            if (button === "Keep Server Data")
                page.viewModel.enablePrivacyModeKeepingServerData()
            else if (button === "Delete Server Data")
                page.viewModel.enablePrivacyModeDeletingServerData()
        }
    }
    Connections {
        target: page.viewModel
        function onAlertsChanged() {
            if (page.viewModel.showingDeleteConfirmation)
                deleteAlert.open()
            if (page.viewModel.showingPrivacyModeOffWarning)
                offWarning.open()
            if (page.viewModel.showingPrivacyModeOnWarning)
                onWarning.open()
        }
    }
}
