import QtQuick
import Kelvora

// The program's own commands, from whichever of its windows has the keyboard: the main window
// and its onboarding, the settings window, every sheet, the reader. They live here once and
// nowhere else: two shortcuts on one key in the same window would each silence the other.
QtObject {
    id: commands

    required property KelvoraApp app

    readonly property Shortcut quit: Shortcut {
        objectName: "quitShortcut"
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        autoRepeat: false
        onActivated: commands.app.quit()
    }
    readonly property Shortcut settings: Shortcut {
        objectName: "settingsShortcut"
        sequence: "Ctrl+,"
        context: Qt.ApplicationShortcut
        autoRepeat: false
        onActivated: commands.app.openSettings()
    }
}
