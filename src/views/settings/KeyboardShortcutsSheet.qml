import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvora

// The dictation keys: whether Right Ctrl is ready, each action's bindings, the reset and the
// fixed reading hotkeys. Editing happens in the editor and the AI assistant chooser.
Rectangle {
    id: sheet
    objectName: "keyboardShortcutsSheet"
    signal dismiss()

    // Null only while the file is loaded on its own.
    property KeyboardShortcutsSheetModel viewModel

    implicitWidth: 500
    // Shorter screens get a shorter sheet whose body scrolls.
    implicitHeight: Math.min(720, (Screen.desktopAvailableHeight || 800) - 2 * 40 - 40)
    color: Theme.windowBackground

    Component.onCompleted: if (viewModel) viewModel.checkPermission()

    component Divider: Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.margins: 24
            Heading { text: "Keyboard shortcuts"; font: Theme.title2 }
            Item { Layout.fillWidth: true }
            SheetCloseButton { objectName: "closeButton"; onClicked: sheet.dismiss() }
        }
        Divider {}
        ScrollView {
            id: scroll
            objectName: "shortcutsBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            contentWidth: availableWidth
            ColumnLayout {
                width: scroll.availableWidth
                spacing: 24
                Item { implicitHeight: 0 }
                FnKeyNote {
                    objectName: "fnKeyNote"
                    sheetModel: sheet.viewModel
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                }
                // One slot for each of the four actions, kept while the bindings change: a new
                // list rebuilds no section, so the "+" that opened the editor keeps the focus.
                Repeater {
                    model: sheet.viewModel?.sections.length ?? 0
                    delegate: ColumnLayout {
                        id: slot
                        required property int index
                        readonly property var modelData: sheet.viewModel.sections[index]
                        spacing: 24
                        Layout.fillWidth: true
                        Divider {}
                        ShortcutSection {
                            objectName: "section_" + slot.modelData.action
                            section: slot.modelData
                            showsProvider: slot.modelData.action === "command_mode"
                            description: showsProvider ? (sheet.viewModel?.commandModeDescription ?? "") : slot.modelData.description
                            providerName: sheet.viewModel?.providerName ?? ""
                            providerSymbol: sheet.viewModel?.providerSymbol ?? ""
                            Layout.fillWidth: true
                            Layout.leftMargin: 24
                            Layout.rightMargin: 24
                            onAdd: sheet.viewModel.add(slot.modelData.action)
                            onEdit: id => sheet.viewModel.edit(slot.modelData.action, id)
                            onRemove: id => sheet.viewModel.removeShortcut(id)
                            onProviderTap: sheet.viewModel.chooseProvider()
                        }
                    }
                }
                Divider {}
                Button {
                    objectName: "resetButton"
                    text: "Reset to default"
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    Layout.alignment: Qt.AlignHCenter
                    onClicked: sheet.viewModel.resetToDefaults()
                }
                ColumnLayout {
                    spacing: 0
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    Rectangle { Layout.fillWidth: true; implicitHeight: 8; color: Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.08) }
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: heading.implicitHeight + 24
                        color: Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.02)
                        Heading {
                            id: heading
                            objectName: "readingActionsHeading"
                            anchors.verticalCenter: parent.verticalCenter
                            x: 16
                            text: "READING & ACTIONS"
                            // Said as words, not spelt out as capitals.
                            Accessible.name: "Reading & Actions"
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            font.letterSpacing: 0.5
                            color: Theme.secondaryLabel
                        }
                    }
                }
                Repeater {
                    model: sheet.viewModel?.readOnlyRows ?? []
                    delegate: ColumnLayout {
                        required property var modelData
                        required property int index
                        spacing: 24
                        Layout.fillWidth: true
                        Divider { visible: index > 0 }
                        ReadOnlyShortcutRow {
                            objectName: "readOnlyRow_" + index
                            shortcutRow: modelData
                            Layout.fillWidth: true
                            Layout.leftMargin: 24
                            Layout.rightMargin: 24
                        }
                    }
                }
                Item { implicitHeight: 0 }
            }
        }
    }

    SheetHost {
        objectName: "shortcutEditorSheet"
        isPresented: sheet.viewModel?.showEditor ?? false
        parentWindow: sheet.Window.window
        title: "Shortcut"
        sheet: Component { ShortcutEditorSheet { viewModel: sheet.viewModel.makeEditor() } }
        onDismissed: sheet.viewModel.showEditor = false
    }
    SheetHost {
        objectName: "aiProviderSheet"
        isPresented: sheet.viewModel?.showAIProviderSelector ?? false
        parentWindow: sheet.Window.window
        title: "Select AI Assistant"
        sheet: Component { AIProviderSelectorSheet { viewModel: sheet.viewModel.makeProviderSheet() } }
        onDismissed: sheet.viewModel.showAIProviderSelector = false
    }
}
