import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvora

// The "Your account" page: who is signed in, and the way out. Signing out closes the settings
// window; without a user the page shows the signed-out look.
ColumnLayout {
    id: page
    objectName: "accountSettingsView"

    required property AuthService auth

    spacing: 24

    AccountSettingsViewModel {
        id: viewModel
        objectName: "accountSettingsViewModel"
        auth: page.auth
    }
    SignOutAction {
        id: signOut
        auth: page.auth
    }

    SettingsSection {
        Layout.fillWidth: true
        title: "Profile"

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Rectangle {
                Layout.preferredWidth: 50
                Layout.preferredHeight: 50
                radius: 25
                color: Qt.rgba(Theme.gray.r, Theme.gray.g, Theme.gray.b, 0.2)
                Text {
                    objectName: "avatarInitial"
                    anchors.centerIn: parent
                    text: viewModel.initial
                    textFormat: Text.PlainText
                    font: Theme.body
                    color: Theme.label
                }
            }
            Label {
                objectName: "emailLine"
                Layout.fillWidth: true
                text: viewModel.emailLine
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font: Theme.headline
                color: Theme.label
            }
        }
    }

    SettingsSection {
        Layout.fillWidth: true
        title: "Session"

        Button {
            objectName: "signOutButton"
            text: "Sign Out"
            // Said with who is signed in: the page's one control, and the address stands apart.
            Accessible.description: viewModel.emailLine
            destructive: true
            onClicked: signOut.trigger()
        }
    }
}
