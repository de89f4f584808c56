import QtQuick
import QtQuick.Controls
import Kelvora

// The settings window: fixed at the screen's size, closed by its Close button or the window
// manager; each opening is a new window on General.
ApplicationWindow {
    id: window
    objectName: "settingsWindow"

    required property KelvoraApp app

    title: "Settings"
    width: 800
    height: 600
    minimumWidth: 800
    maximumWidth: 800
    minimumHeight: 600
    maximumHeight: 600
    color: Theme.windowBackground

    palette.window: Theme.windowBackground
    palette.windowText: Theme.label
    palette.base: Theme.controlBackground
    palette.text: Theme.label
    palette.button: Theme.controlBackground
    palette.buttonText: Theme.label
    palette.highlight: Theme.accent

    SettingsView {
        anchors.fill: parent
        auth: window.app.auth
        settings: window.app.settings
        updateService: window.app.updates
        onDismiss: window.close()
    }
}
