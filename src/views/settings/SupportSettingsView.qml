import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The Support page: the program and its version, the update checks, and how to reach us.
ColumnLayout {
    id: page
    objectName: "supportSettingsView"

    property UpdateService updateService: null
    // Tests hand in a model with their own desktop.
    property SupportSettingsViewModel viewModel: SupportSettingsViewModel {
        updateService: page.updateService
    }

    spacing: 24

    // A card on the control background: rounded, inset by the standard spacing.
    component Card: Rectangle {
        default property alias content: cardRow.data
        Layout.fillWidth: true
        implicitHeight: cardRow.implicitHeight + 16
        radius: 10
        color: Theme.controlBackground
        RowLayout {
            id: cardRow
            anchors.fill: parent
            anchors.margins: 8
            spacing: 12
        }
    }
    // A symbol beside a short caption, in one colour.
    component Badge: RowLayout {
        property string symbol
        property string text
        property color tint
        spacing: 4
        IconImage {
            source: IconTable.source(parent.symbol)
            sourceSize: Qt.size(12, 12)
            color: parent.tint
        }
        Label {
            text: parent.text
            font: Theme.caption
            color: parent.tint
        }
    }

    SettingsSection {
        Layout.fillWidth: true
        title: "About"

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 16

            Card {
                objectName: "applicationCard"
                // The program's own symbol, as its welcome shows it, on a tile stands for its icon.
                Rectangle {
                    objectName: "applicationIcon"
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 48
                    radius: 12
                    color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.12)
                    IconImage {
                        anchors.centerIn: parent
                        sourceSize: Qt.size(28, 28)
                        source: IconTable.source("waveform.circle.fill")
                        color: Theme.accent
                    }
                }
                ColumnLayout {
                    spacing: 4
                    Label {
                        text: "Kelvora"
                        font: Theme.headline
                    }
                    Label {
                        objectName: "versionLine"
                        text: page.viewModel.versionLine
                        font: Theme.subheadline
                        color: Theme.secondaryLabel
                    }
                }
                Item {
                    Layout.fillWidth: true
                }
                BusyIndicator {
                    objectName: "checkingIndicator"
                    visible: page.viewModel.status === SupportSettingsViewModel.Checking
                    running: visible
                    Layout.preferredWidth: 32
                    Layout.preferredHeight: 32
                    scale: 0.7
                }
                Badge {
                    objectName: "updateAvailableStatus"
                    visible: page.viewModel.status === SupportSettingsViewModel.UpdateAvailable
                    symbol: "arrow.down.circle.fill"
                    text: "Update available"
                    tint: Theme.orange
                }
                Badge {
                    objectName: "upToDateStatus"
                    visible: page.viewModel.status === SupportSettingsViewModel.UpToDate
                    symbol: "checkmark.circle.fill"
                    text: "Up to date"
                    tint: Theme.green
                }
            }

            Rectangle {
                objectName: "errorBanner"
                visible: page.viewModel.showsErrorBanner
                Layout.fillWidth: true
                implicitHeight: bannerRow.implicitHeight + 20
                radius: 8
                color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.1)
                RowLayout {
                    id: bannerRow
                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 8
                    IconImage {
                        Layout.alignment: Qt.AlignVCenter
                        source: IconTable.source("exclamationmark.triangle.fill")
                        sourceSize: Qt.size(12, 12)
                        color: Theme.orange
                    }
                    // Said as it appears: the check that failed was started a moment before.
                    Announcement {
                        objectName: "errorText"
                        Layout.fillWidth: true
                        // Takes the row's width, however long the text.
                        Layout.preferredWidth: 1
                        text: page.viewModel.errorText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Theme.caption
                        color: Theme.secondaryLabel
                    }
                }
            }

            Button {
                objectName: "checkForUpdatesButton"
                visible: page.viewModel.offersChecks
                enabled: page.viewModel.canCheck
                text: page.viewModel.checkButtonTitle
                // The card above stands beside the button, in no name: said with it.
                Accessible.description: page.viewModel.aboutLine
                icon.source: IconTable.source("arrow.triangle.2.circlepath")
                icon.width: 14
                icon.height: 14
                onClicked: page.viewModel.checkForUpdates()
            }
        }
    }

    SettingsSection {
        Layout.fillWidth: true
        title: "Get in Touch"

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 16

            Label {
                text: "Need help or have feedback? We'd love to hear from you!"
                font: Theme.subheadline
                color: Theme.secondaryLabel
            }
            Card {
                Item {
                    Layout.preferredWidth: 32
                    Layout.preferredHeight: 24
                    IconImage {
                        anchors.centerIn: parent
                        source: IconTable.source("envelope.fill")
                        sourceSize: Qt.size(20, 20)
                        color: Theme.accent
                    }
                }
                ColumnLayout {
                    spacing: 2
                    Label {
                        text: "Email us at"
                        font: Theme.caption
                        color: Theme.secondaryLabel
                    }
                    // A button like any other: Tab reaches it with its ring, and Space, Return,
                    // a click or an assistive tool's press open the mail.
                    AbstractButton {
                        id: mailLink
                        objectName: "supportEmailLink"
                        text: page.viewModel.supportEmail
                        // Without the update button, the first control after the card: the
                        // card is said with it.
                        Accessible.description: page.viewModel.offersChecks ? "" : page.viewModel.aboutLine
                        contentItem: Text {
                            text: mailLink.text
                            font.pixelSize: Theme.body.pixelSize
                            font.weight: Font.Medium
                            color: Theme.accentText
                        }
                        background: null
                        HoverHandler {
                            objectName: "supportEmailArea"
                            cursorShape: Qt.PointingHandCursor
                        }
                        onClicked: page.viewModel.openSupportMail()
                        FocusRing {}
                    }
                }
                Item {
                    Layout.fillWidth: true
                }
            }
            Label {
                text: "We answer super fast. Thank you so much!"
                font.pixelSize: Theme.callout.pixelSize
                font.italic: true
                color: Theme.secondaryLabel
            }
        }
    }
}
