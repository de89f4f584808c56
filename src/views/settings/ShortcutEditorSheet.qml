import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// Records up to three held keys for one action. Return confirms, also during a recording, with
// the keys recorded before it; only on the recording area, while it is not recording, does
// Return start a recording, as Space does there; a recording that stops by itself hands the
// keyboard on to the confirm button. Every way out but a stored confirm cancels.
Rectangle {
    id: sheet
    objectName: "shortcutEditorSheetContent"
    signal dismiss()

    // Null only while the file is loaded on its own.
    property ShortcutEditorSheetModel viewModel
    readonly property string heading: viewModel?.title ?? ""

    function confirmed(stored) {
        if (stored)
            sheet.dismiss();
    }

    // Named by the action it binds: a screen reader says the action, what it does and the keys'
    // limit as the editor opens, before the control that has the keyboard.
    Accessible.role: Accessible.Dialog
    Accessible.name: viewModel?.actionTitle ?? ""
    Accessible.description: [viewModel?.actionDescription ?? "", keysHint.text].join(". ")

    implicitWidth: 420
    implicitHeight: 440
    color: Theme.windowBackground
    focus: true
    ReturnKeyButton {
        button: confirmButton
        action: () => sheet.confirmed(sheet.viewModel.confirmOnReturn())
    }
    // Every way out destroys the sheet: no recording may outlive it.
    Component.onDestruction: if (viewModel) viewModel.closed()
    // A recording the keyboard started and the check ended leaves the keyboard on the confirm
    // button, ringed: Return then adds the keys, and Tab walks on instead of starting over.
    Connections {
        target: sheet.viewModel
        function onRecordingStoppedByItself() {
            if (recordingArea.activeFocus && confirmButton.enabled)
                confirmButton.forceActiveFocus(Qt.TabFocusReason);
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.margins: 24
            Heading { objectName: "editorTitle"; text: sheet.viewModel?.title ?? ""; font: Theme.title2 }
            Item { Layout.fillWidth: true }
            SheetCloseButton { objectName: "closeButton"; onClicked: sheet.dismiss() }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }
        ColumnLayout {
            Layout.margins: 24
            Layout.preferredWidth: sheet.width - 48
            spacing: 24
            ColumnLayout {
                spacing: 8
                Layout.alignment: Qt.AlignHCenter
                Heading { objectName: "actionTitle"; text: sheet.viewModel?.actionTitle ?? ""; font: Theme.headline; Layout.alignment: Qt.AlignHCenter }
                Text {
                    objectName: "actionDescription"
                    Accessible.role: Accessible.Paragraph
                    Accessible.name: text
                    text: sheet.viewModel?.actionDescription ?? ""
                    font: Theme.subheadline
                    color: Theme.secondaryLabel
                    Layout.alignment: Qt.AlignHCenter
                }
            }
            ColumnLayout {
                spacing: 12
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 20
                Layout.bottomMargin: 20
                Text {
                    id: statusText
                    objectName: "statusText"
                    text: sheet.viewModel?.isRecording ? "Press keys..." : "Click to record"
                    font.pixelSize: 13
                    color: Theme.secondaryLabel
                    Layout.alignment: Qt.AlignHCenter
                }
                AbstractButton {
                    id: recordingArea
                    objectName: "recordingArea"
                    readonly property bool recording: sheet.viewModel?.isRecording ?? false
                    // Return is not a press of the area, as it is of other buttons: it goes down
                    // on the area while it is not recording, and its release starts the recording,
                    // as Space's does, so the key is up before any key is recorded.
                    readonly property bool keepsReturn: true
                    property bool returnDown: false
                    function isReturn(event) {
                        return event.key === Qt.Key_Return || event.key === Qt.Key_Enter;
                    }

                    // A screen reader hears the keys (or the hint) as the name, the status line as
                    // the description, and a recording as the checked state.
                    Accessible.role: Accessible.Button
                    Accessible.name: (sheet.viewModel?.keyLabels.length ?? 0) === 0 ? "Click here, then press your shortcut"
                                                                                     : sheet.viewModel.keyLabels.join(" ")
                    Accessible.description: statusText.text
                    Accessible.checkable: true
                    Accessible.checked: recording
                    Layout.alignment: Qt.AlignHCenter
                    // Tab reaches it; a click records without moving the focus, as before.
                    focusPolicy: Qt.TabFocus
                    // While it records, Return is the sheet's: it confirms the keys recorded.
                    Keys.onShortcutOverride: event => event.accepted = isReturn(event) && !recording
                    Keys.onPressed: event => {
                        // The keys of a recording are the shortcut's: Space held in it does not
                        // start the recording over.
                        if (recording && event.key === Qt.Key_Space) {
                            event.accepted = true;
                            return;
                        }
                        if (isReturn(event) && !recording) {
                            returnDown = true;
                            event.accepted = true;
                        }
                    }
                    Keys.onReleased: event => {
                        if (!isReturn(event) || event.isAutoRepeat || !returnDown)
                            return;
                        returnDown = false;
                        event.accepted = true;
                        sheet.viewModel.startRecording();
                    }
                    onActiveFocusChanged: if (!activeFocus) returnDown = false
                    leftPadding: 20
                    rightPadding: 20
                    topPadding: 12
                    bottomPadding: 12
                    implicitWidth: Math.max(200, implicitContentWidth + leftPadding + rightPadding)
                    implicitHeight: Math.max(50, implicitContentHeight + topPadding + bottomPadding)
                    onClicked: sheet.viewModel.startRecording()
                    background: Rectangle {
                        radius: 10
                        readonly property bool recording: recordingArea.recording
                        color: recording ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.1) : Theme.controlBackground
                        border.width: recording ? 2 : 1
                        border.color: recording ? Theme.accent : Qt.rgba(0.5, 0.5, 0.5, 0.3)
                    }
                    // The chips keep their 8 points apart, centred in a box that may be wider
                    // than they are: a layout would share the spare width out between them.
                    contentItem: Item {
                        implicitWidth: chipRow.implicitWidth
                        implicitHeight: chipRow.implicitHeight
                        Row {
                            id: chipRow
                            objectName: "chipRow"
                            anchors.centerIn: parent
                            spacing: 8
                            Repeater {
                                model: sheet.viewModel?.keyLabels ?? []
                                delegate: KeyBadge { required property string modelData; objectName: "keyChip"; text: modelData; size: 14 }
                            }
                            Text {
                                visible: (sheet.viewModel?.keyLabels.length ?? 0) === 0
                                text: "Click here, then press your shortcut"
                                font.pixelSize: 13
                                color: Theme.secondaryLabel
                            }
                        }
                    }
                    FocusRing {}
                }
                Text {
                    id: keysHint
                    objectName: "keysHint"
                    Accessible.role: Accessible.Paragraph
                    Accessible.name: text
                    text: "Maximum 3 keys"
                    font.pixelSize: 11
                    color: (sheet.viewModel?.hasTooManyKeys ?? false) ? Theme.red : Theme.secondaryLabel
                    Layout.alignment: Qt.AlignHCenter
                }
                Control {
                    id: errorRow
                    objectName: "errorRow"
                    readonly property string text: sheet.viewModel?.errorMessage ?? ""
                    // A screen reader says the message as it shows; one that replaces another is
                    // shown afresh, so that it is said too (the row never visibly goes).
                    property bool showing: true
                    onTextChanged: {
                        showing = false
                        showing = true
                    }
                    visible: text !== "" && showing
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 8
                    bottomPadding: 8
                    Layout.alignment: Qt.AlignHCenter
                    contentItem: RowLayout {
                        spacing: 6
                        IconImage {
                            objectName: "errorIcon"
                            source: IconTable.source("exclamationmark.triangle.fill")
                            sourceSize: Qt.size(12, 12)
                            color: Theme.red
                        }
                        Announcement {
                            objectName: "errorMessage"
                            text: errorRow.text
                            wrapMode: Text.NoWrap
                            font.pixelSize: 12
                            color: Theme.red
                        }
                    }
                    background: Rectangle { radius: 6; color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.1) }
                }
            }
        }
        Item { Layout.fillHeight: true }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }
        RowLayout {
            Layout.margins: 24
            Button {
                objectName: "cancelButton"
                text: "Cancel"
                onClicked: sheet.dismiss()
            }
            Item { Layout.fillWidth: true }
            Button {
                id: confirmButton
                objectName: "confirmButton"
                // Return here too is the sheet's, which leaves out a Return being recorded.
                readonly property bool keepsReturn: true
                text: sheet.viewModel?.confirmTitle ?? ""
                highlighted: true
                enabled: sheet.viewModel?.canConfirm ?? false
                onClicked: sheet.confirmed(sheet.viewModel.confirm())
            }
        }
    }
}
