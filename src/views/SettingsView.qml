import QtQuick
import Kelvora

// The settings window's content, starting on its General tab.
Item {
    id: view
    objectName: "settingsView"

    required property AuthService auth
    required property AppSettings settings
    property string currentTab: "General"

    Text {
        anchors.centerIn: parent
        text: view.currentTab
        font: Theme.title2
        color: Theme.label
    }
}
