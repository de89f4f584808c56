import QtQuick
import QtQuick.Controls
import Kelvora

// The settings window: fixed at the screen's size, closed by its Close button, Escape or the
// window manager; each opening is a new window on General.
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

    Component.onCompleted: settingsView.focusFirstControl()

    // Escape reaches the window from whichever of its controls has the keyboard, as the focus
    // stays inside this scope; a list or an alert open over them takes its own Escape first, and
    // a sheet is a window of its own. One thing a press: the repeats of a key held on after it
    // closed a sheet leave the window open.
    FocusScope {
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: event => {
            if (!event.isAutoRepeat)
                window.close();
        }

        SettingsView {
            id: settingsView
            anchors.fill: parent
            auth: window.app.auth
            settings: window.app.settings
            updateService: window.app.updates
            onDismiss: window.close()
        }
    }
}
