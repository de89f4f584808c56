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
                // Shift+Tab from the first control comes round to the list, from below: to the
                // last button of its current row, which shows once the list has the keyboard.
                Keys.onBacktabPressed: event => {
                    if (!list.currentItem)
                        return event.accepted = false;
                    list.currentItem.forceActiveFocus(Qt.BacktabFocusReason);
                    list.lastStopOfCurrentRow().forceActiveFocus(Qt.BacktabFocusReason);
                }
                onClicked: {
                    list.keptIndex = list.currentIndex;
                    sheet.viewModel.create();
                }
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
            // Whether the keyboard moved last in the list, rather than the pointer: then only the
            // ringed row shows its buttons, not also the row under a pointer left at rest.
            property bool keyboardLeads: false
            // The row to stay on when the rows are built anew (after a delete or the editor's
            // save), instead of going back to the first.
            property int keptIndex: -1

            function keepPlace() {
                if (keptIndex >= 0 && count > 0)
                    currentIndex = Math.min(keptIndex, count - 1);
            }
            onActiveFocusChanged: keyboardLeads = activeFocus
            onCurrentIndexChanged: if (activeFocus) keyboardLeads = true
            onModelChanged: keepPlace()
            onActivated: index => sheet.viewModel.select(index)
            // The active row's outline is in the accent: the ring stands outside it, in the
            // margin the rows have around them.
            ringOutset: 3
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
                keyboardCurrent: list.activeFocus && index === list.currentIndex
                keyboardLeads: list.keyboardLeads
                x: 24
                width: list.width - 48
                onSelect: sheet.viewModel.select(index)
                onEdit: {
                    list.keptIndex = index;
                    sheet.viewModel.edit(index);
                }
                onRemove: sheet.removeAt(index)
            }
        }
    }
    // Rows that move under a resting pointer bring hover events with them: only a pointer that
    // moves takes the lead back from the keyboard.
    HoverHandler {
        property point at
        onPointChanged: {
            if (point.scenePosition.x !== at.x || point.scenePosition.y !== at.y) {
                at = point.scenePosition;
                list.keyboardLeads = false;
            }
        }
    }

    // The keyboard stays where the deleted row was: on the row that takes its place, or on the
    // new last row.
    function removeAt(index) {
        const keyboardInList = list.activeFocus;
        list.keptIndex = index;
        sheet.viewModel.deleteMode(index);
        if (keyboardInList)
            list.forceActiveFocus(Qt.OtherFocusReason);
    }

    SheetHost {
        objectName: "modeEditorSheet"
        isPresented: sheet.viewModel?.showModeEditor ?? false
        parentWindow: sheet.Window.window
        title: "Mode"
        sheet: Component { ModeEditorSheet { viewModel: sheet.viewModel.makeEditor() } }
        onDismissed: {
            sheet.viewModel.showModeEditor = false;
            sheet.focusBack();
        }
    }

    // What had the keyboard when the editor opened, and how it got it: the keyboard goes back
    // there when the editor closes. A row's edit button is built anew with its row when the
    // editor saves: the list then takes the keyboard, on the same row.
    property Item opener: null
    property int openerReason: Qt.OtherFocusReason
    property bool openerKnown: false
    Connections {
        target: sheet.viewModel
        function onShowModeEditorChanged() {
            if (!sheet.viewModel.showModeEditor)
                return;
            sheet.opener = sheet.Window.activeFocusItem;
            sheet.openerKnown = sheet.opener !== null;
            sheet.openerReason = sheet.opener?.focusReason ?? Qt.OtherFocusReason;
        }
    }
    // Where the keyboard goes once this window has it again; the window itself gives it back to
    // its last focused item as to one the keyboard did not bring, without a ring.
    property Item focusPending: null
    function focusBack() {
        if (!sheet.openerKnown)
            return;
        sheet.openerKnown = false;
        sheet.focusPending = sheet.opener ?? list;
        sheet.Window.window.requestActivate();
        sheet.givePendingFocus();
    }
    function givePendingFocus() {
        const item = sheet.focusPending;
        if (!item || sheet.Window.activeFocusItem === null)
            return;
        sheet.focusPending = null;
        item.forceActiveFocus(sheet.openerReason);
        // The window may have given it the keyboard just now, for its own reason.
        if (item.focusReason !== undefined)
            item.focusReason = sheet.openerReason;
    }
    Connections {
        target: sheet.Window.window
        function onActiveFocusItemChanged() { sheet.givePendingFocus(); }
    }
}
