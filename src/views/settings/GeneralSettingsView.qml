import QtQuick
import QtQuick.Layouts
import Kelvora

// The General page: one card of the dictation settings; all editing happens in the sheets.
Rectangle {
    id: page
    objectName: "generalSettingsView"

    property GeneralSettingsViewModel viewModel: GeneralSettingsViewModel {}

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight
    radius: 10
    color: Theme.controlBackground
    clip: true

    Component.onCompleted: viewModel.appeared()

    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        implicitHeight: 1
        color: Theme.separator
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 0
        SettingsRowItem {
            objectName: "shortcutsRow"
            Layout.fillWidth: true
            title: "Keyboard shortcuts"
            subtitle: "Hold Right Ctrl and speak. Learn more →"
            onAction: page.viewModel.showKeyboardShortcuts = true
        }
        Divider {}
        SettingsRowItem {
            objectName: "modesRow"
            Layout.fillWidth: true
            title: "Modes"
            subtitle: page.viewModel.modesSummary
            onAction: page.viewModel.showModesSelector = true
        }
        Divider {}
        SettingsRowItem {
            objectName: "microphoneRow"
            Layout.fillWidth: true
            title: "Microphone"
            subtitle: page.viewModel.microphoneSummary
            onAction: page.viewModel.showMicrophoneSelector = true
        }
        Divider {}
        SettingsRowItem {
            objectName: "languageRow"
            Layout.fillWidth: true
            title: "Language"
            subtitle: page.viewModel.languageSummary
            onAction: page.viewModel.showLanguageSelector = true
        }
    }

    SheetHost {
        objectName: "shortcutsSheet"
        isPresented: page.viewModel.showKeyboardShortcuts
        parentWindow: page.Window.window
        title: "Keyboard shortcuts"
        sheet: Component { KeyboardShortcutsSheet { viewModel: page.viewModel.makeShortcutsSheet() } }
        onDismissed: page.viewModel.showKeyboardShortcuts = false
    }
    SheetHost {
        objectName: "modesSheet"
        isPresented: page.viewModel.showModesSelector
        parentWindow: page.Window.window
        title: "Modes"
        sheet: Component { DictationModesSheet { viewModel: page.viewModel.makeModesSheet() } }
        onDismissed: page.viewModel.showModesSelector = false
    }
    SheetHost {
        objectName: "microphoneSheet"
        isPresented: page.viewModel.showMicrophoneSelector
        parentWindow: page.Window.window
        title: "Microphone"
        sheet: Component { MicrophoneSelectorSheet { viewModel: page.viewModel.makeMicrophoneSheet() } }
        onDismissed: page.viewModel.showMicrophoneSelector = false
    }
    SheetHost {
        objectName: "languageSheet"
        isPresented: page.viewModel.showLanguageSelector
        parentWindow: page.Window.window
        title: "Languages"
        sheet: Component { LanguageSelectorSheet { viewModel: page.viewModel.makeLanguageSheet() } }
        onDismissed: page.viewModel.showLanguageSelector = false
    }
}
