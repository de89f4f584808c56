import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvora

// The dictation modes: choose the active one, edit or delete one, or create a new one.
Rectangle {
    id: sheet
    objectName: "dictationModesSheet"
    signal dismiss()

    // Null only while the file is loaded on its own.
    property DictationModesSheetModel viewModel

    implicitWidth: 500
    implicitHeight: 450
    color: Theme.windowBackground

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.margins: 24
            spacing: 12
            Text {
                text: "Modes"
                font: Theme.title2
                color: Theme.label
            }
            Item { Layout.fillWidth: true }
            SheetHeaderButton {
                objectName: "createButton"
                symbol: "plus"
                ToolTip.visible: hovered
                ToolTip.text: "Create new mode"
                hoverEnabled: true
                onClicked: sheet.viewModel.create()
            }
            SheetCloseButton { objectName: "closeButton"; onClicked: sheet.dismiss() }
        }
        Text {
            text: "Modes transform your dictation into different formats like emails or notes."
            font.pixelSize: 13
            color: Theme.secondaryLabel
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 16
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }
        // Built lazily: only the rows near the visible part exist, however many modes there are.
        RowList {
            id: list
            objectName: "modesList"
            onActivated: index => sheet.viewModel.select(index)
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 12
            topMargin: 24
            bottomMargin: 24
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
            model: sheet.viewModel?.rows
            delegate: DictationModeRow {
                required property var modelData
                required property int index
                objectName: "modeRow_" + index
                entry: modelData
                isActive: modelData.id === sheet.viewModel.activeModeId
                x: 24
                width: list.width - 48
                onSelect: sheet.viewModel.select(index)
                onEdit: sheet.viewModel.edit(index)
                onRemove: sheet.viewModel.deleteMode(index)
            }
        }
    }

    SheetHost {
        objectName: "modeEditorSheet"
        isPresented: sheet.viewModel?.showModeEditor ?? false
        parentWindow: sheet.Window.window
        title: "Mode"
        sheet: Component { ModeEditorSheet { viewModel: sheet.viewModel.makeEditor() } }
        onDismissed: sheet.viewModel.showModeEditor = false
    }
}
