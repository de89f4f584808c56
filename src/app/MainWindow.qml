import QtQuick
import QtQuick.Controls
import Kelvora

ApplicationWindow {
    id: window
    objectName: "mainWindow"

    required property KelvoraApp app

    title: "Kelvora"
    width: 1200
    height: 800
    minimumWidth: 900
    minimumHeight: 600
    visible: true
    color: Theme.windowBackground

    palette.window: Theme.windowBackground
    palette.windowText: Theme.label
    palette.base: Theme.controlBackground
    palette.text: Theme.label
    palette.button: Theme.controlBackground
    palette.buttonText: Theme.label
    palette.highlight: Theme.accent

    Component.onCompleted: {
        x = (Screen.width - width) / 2
        y = (Screen.height - height) / 2
    }

    menuBar: MenuBar {
        objectName: "menuBar"

        Menu {
            title: qsTr("&Kelvora")
            Action {
                objectName: "checkForUpdatesAction"
                text: qsTr("Check for Updates…")
                enabled: window.app.checkForUpdates !== null && window.app.checkForUpdates.canCheckForUpdates
                onTriggered: window.app.checkForUpdates.checkForUpdates()
            }
            MenuSeparator {}
            Action {
                objectName: "settingsAction"
                text: qsTr("Settings…")
                shortcut: "Ctrl+,"
                onTriggered: window.app.openSettings()
            }
            MenuSeparator {}
            Action {
                objectName: "quitAction"
                text: qsTr("Quit Kelvora")
                shortcut: "Ctrl+Q"
                onTriggered: window.app.quit()
            }
        }

        Menu {
            title: qsTr("&Edit")
            Action {
                objectName: "pasteAndReadAction"
                text: "Paste and Read"
                shortcut: "Ctrl+Shift+V"
                onTriggered: window.app.pasteAndRead()
            }
        }
    }

    MainView {
        anchors.fill: parent
        auth: window.app.auth
        settings: window.app.settings
        dictationStore: window.app.dictationStore
        readAloud: window.app.readAloud
        contentStore: window.app.contentStore
        api: window.app.api
        audioPlayer: window.app.audioPlayer
        accessibility: window.app.accessibility
        dictation: window.app.dictation
        updateService: window.app.updates
    }
}
