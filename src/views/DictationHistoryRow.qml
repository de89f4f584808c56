import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// One dictation of a list: its text and age, and on hover its copy, storage and delete actions.
// A click on the row copies the whole text. A failed dictation says why, with its retry, storage
// and delete actions always shown. Where `expandable`, a long text folds to two lines
// with "Show more"; elsewhere only a text longer than its preview folds, to the preview.
Rectangle {
    id: rowView

    required property DictationHistoryRowModel row
    property bool expandable: false
    readonly property bool foldable: expandable ? row.isExpandable : row.isPreviewCut
    readonly property bool folded: foldable && !row.isExpanded

    signal hoverChanged(bool hovering)
    // The row's Delete was pressed while it had the keyboard, which the row takes away with it.
    signal deletingWithKeyboard(int reason)

    // Puts the keyboard on the row's Delete: where it goes after the row before it was deleted.
    function takeKeyboard(reason) {
        deleteButton.forceActiveFocus(reason);
        deleteButton.focusReason = reason;
    }

    // A row its list has dropped lives on while this still shows it.
    Component.onCompleted: if (row) row.addViewer()
    Component.onDestruction: if (row) row.removeViewer()

    objectName: "dictationRow_" + row.itemId
    Accessible.role: Accessible.ListItem
    Accessible.name: row.previewText
    Accessible.description: row.accessibleDescription
    Accessible.onPressAction: row.copyText()

    implicitHeight: rowLayout.implicitHeight + 24 + (expansion.visible ? expansion.implicitHeight + 8 : 0)
    color: row.isHovered ? Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.02) : "transparent"

    HoverHandler {
        onHoveredChanged: rowView.hoverChanged(hovered)
    }
    TapHandler {
        onTapped: rowView.row.copyText()
    }

    RowLayout {
        id: rowLayout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 12

        Rectangle {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            radius: 16
            color: rowView.row.isFailed ? Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.12)
                                        : Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.05)
            IconImage {
                anchors.centerIn: parent
                source: IconTable.source(rowView.row.isFailed ? "exclamationmark.triangle" : "text.bubble")
                sourceSize: Qt.size(14, 14)
                color: rowView.row.isFailed ? Theme.warningText : Theme.secondaryLabel
            }
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            Layout.rightMargin: 8
            spacing: 4
            // Folded: the preview (two lines of it where `expandable`), not selectable.
            Text {
                objectName: "foldedText"
                visible: rowView.folded
                Layout.fillWidth: true
                text: visible ? rowView.row.previewText : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: rowView.expandable ? 2 : undefined
                elide: Text.ElideRight
                font.pixelSize: 14
                color: Theme.label
            }
            TextEdit {
                objectName: "rowText"
                visible: !rowView.folded
                Layout.fillWidth: true
                text: visible ? rowView.row.displayText : ""
                textFormat: TextEdit.PlainText
                readOnly: true
                // Where a text folds, only the unfolded text is for selecting.
                selectByMouse: rowView.row.hasText && (!rowView.expandable || rowView.row.isExpanded)
                wrapMode: TextEdit.Wrap
                font.pixelSize: 14
                color: rowView.row.hasText || rowView.row.isFailed ? Theme.label : Theme.secondaryLabel
                // The text takes the press for its selection, so the row's own tap never sees a
                // click on it; a drag still selects.
                TapHandler {
                    onTapped: rowView.row.copyText()
                }
            }
            Text {
                objectName: "rowFailure"
                visible: rowView.row.isFailed
                Layout.fillWidth: true
                text: rowView.row.failureText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Theme.secondaryLabel
            }
            Text {
                objectName: "rowTime"
                text: rowView.row.timeText
                font.pixelSize: 12
                color: Theme.secondaryLabel
            }
        }
        RowLayout {
            id: actions
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 76
            spacing: 8
            // Shown under the pointer, and while Tab is on one of them, with its ring; always on
            // a failed dictation, which waits for the user.
            opacity: rowView.row.isFailed || rowView.row.isHovered || (Window.activeFocusItem !== null && Window.activeFocusItem.parent === actions) ? 1 : 0

            RowActionButton {
                id: retryButton
                objectName: "retryButton"
                visible: rowView.row.isFailed
                symbol: "arrow.clockwise"
                tip: qsTr("Retry")
                subject: rowView.row.actionSubject
                // Keeps the keyboard while the retry runs: it goes on to the transcript after.
                enabled: rowView.row.canRetry || rowView.row.isRetrying
                busy: rowView.row.isRetrying
                onClicked: {
                    rowView.retriedWithKeyboard = retryButton.activeFocus;
                    rowView.row.retry();
                }
            }
            RowActionButton {
                id: copyButton
                objectName: "copyButton"
                visible: !rowView.row.isFailed
                symbol: rowView.row.showCopiedFeedback ? "checkmark" : "doc.on.doc"
                tint: rowView.row.showCopiedFeedback ? Theme.green : Theme.secondaryLabel
                tip: qsTr("Copy")
                subject: rowView.row.actionSubject
                enabled: rowView.row.hasText
                onClicked: rowView.row.copyText()
            }
            RowActionButton {
                id: storageButton
                objectName: "storageButton"
                symbol: "folder"
                tip: qsTr("Storage location")
                subject: rowView.row.actionSubject
                // Made when asked for: a menu per row would slow every redraw of a list.
                onClicked: storageMenu.createObject(this).popup()
            }
            RowActionButton {
                id: deleteButton
                objectName: "deleteButton"
                symbol: "trash"
                tip: qsTr("Delete")
                subject: rowView.row.actionSubject
                onClicked: {
                    if (deleteButton.activeFocus)
                        rowView.deletingWithKeyboard(deleteButton.focusReason);
                    rowView.row.deleteItem();
                }
            }
        }
    }

    // A retry pressed from the keyboard ends on the transcript it brought: the keyboard moves to
    // the button that took Retry's place, named by the new text, and a screen reader says it.
    // A retry that fails again leaves the keyboard on Retry; Tab away ends the wait.
    property bool retriedWithKeyboard: false
    Connections {
        target: retryButton
        function onActiveFocusChanged() {
            if (!retryButton.activeFocus && retryButton.visible)
                rowView.retriedWithKeyboard = false;
        }
    }
    Connections {
        target: rowView.row
        function onItemChanged() {
            if (!rowView.retriedWithKeyboard || rowView.row.isFailed)
                return;
            rowView.retriedWithKeyboard = false;
            // Once the row's buttons have followed the item.
            Qt.callLater(rowView.keyboardFromRetry);
        }
    }
    function keyboardFromRetry() {
        const next = copyButton.enabled ? copyButton : storageButton;
        next.forceActiveFocus(retryButton.focusReason);
        next.focusReason = retryButton.focusReason;
    }

    Component {
        id: storageMenu
        Menu {
            onClosed: destroy()
            MenuItem {
                objectName: "showInFileManager"
                // Absent, not just disabled, when the row has no kept recording.
                visible: rowView.row.canShowInFinder
                height: visible ? implicitHeight : 0
                text: qsTr("Show in File Manager")
                icon.source: IconTable.source("folder")
                onTriggered: rowView.row.showInFinder()
            }
            MenuItem {
                objectName: "openDictationsFolder"
                text: qsTr("Open Dictations Folder")
                icon.source: IconTable.source("folder.badge.gearshape")
                onTriggered: rowView.row.openDictationsFolder()
            }
        }
    }

    AbstractButton {
        id: expansion
        objectName: "expandButton"
        Accessible.name: rowView.row.isExpanded ? "Show less" : "Show more"
        visible: rowView.foldable
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        background: null
        contentItem: RowLayout {
            spacing: 4
            Text {
                text: rowView.row.isExpanded ? "Show less" : "Show more"
                font.pixelSize: 11
                color: Theme.accentText
            }
            IconImage {
                source: IconTable.source(rowView.row.isExpanded ? "chevron.up" : "chevron.down")
                sourceSize: Qt.size(9, 9)
                color: Theme.accent
            }
        }
        onClicked: rowView.row.isExpanded = !rowView.row.isExpanded
        FocusRing {}
    }
}
