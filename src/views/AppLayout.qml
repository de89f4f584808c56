import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvora

// The signed-in window: for now the Dictation page, with Settings and the way out.
ColumnLayout {
    id: layout
    objectName: "signedInPage"

    required property AuthService auth
    required property AppSettings settings
    required property DictationStore dictationStore

    signal openSettings()

    spacing: 0

    SignOutAction {
        id: signOut
        auth: layout.auth
    }

    DictationView {
        Layout.fillWidth: true
        Layout.fillHeight: true
        store: layout.dictationStore
        settings: layout.settings
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.margins: 12
        Button {
            objectName: "settingsButton"
            text: qsTr("Settings")
            icon.source: IconTable.source("gearshape")
            icon.color: Theme.label
            onClicked: layout.openSettings()
        }
        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "signOutButton"
            text: qsTr("Sign Out")
            onClicked: signOut.trigger()
        }
    }
}
