import QtQuick
import QtQuick.Controls
import Kelvora

ApplicationWindow {
    id: window
    objectName: "settingsWindow"

    required property KelvoraApp app

    title: qsTr("Settings")
    width: 640
    height: 480
    color: Theme.windowBackground

    SettingsView {
        anchors.fill: parent
        auth: window.app.auth
        settings: window.app.settings
    }
}
