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

    Component.onCompleted: WindowPlacement.place(window, null)

    menuBar: MenuBar {
        objectName: "menuBar"

        // A title is lit while its menu is open, and only then: left to itself, the menu bar
        // keeps the title lit after Escape has closed the menu under a resting pointer.
        delegate: MenuBarItem {
            id: menuTitle
            objectName: "menuTitle"
            highlighted: menuTitle.menu !== null && menuTitle.menu.visible
            // A screen reader hears a menu, by its title without the "&" of its access key. Qt
            // says a menu bar of the title itself, whatever it is told: that one stays out of
            // the tree.
            Accessible.ignored: true
            Item {
                anchors.fill: parent
                Accessible.role: Accessible.PopupMenu
                Accessible.name: menuTitle.text.replace(/&(.)/g, "$1")
            }
        }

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
                // Its key, Ctrl+, works from every window (AppShortcuts), not only here.
                text: qsTr("Settings…")
                onTriggered: window.app.openSettings()
            }
            MenuSeparator {}
            Action {
                objectName: "quitAction"
                // Ctrl+Q, from every window (AppShortcuts).
                text: qsTr("Quit Kelvora")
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
