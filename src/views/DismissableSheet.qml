import QtQuick
import QtQuick.Window
import Kelvora

// The frame of every sheet: the content, centred, over an empty area whose click closes the
// sheet (the host watches the window's clicks), all inset by a margin where clicks do nothing.
// Escape and the window manager's close close it too; the host runs the clean-up whichever way
// it goes.
Window {
    id: frame
    objectName: "dismissableSheet"

    required property SheetHost host
    required property Component content
    // Opened from a control the keyboard had, with its ring: the sheet starts ringed too.
    property bool openedByKeyboard: false

    width: (loader.item ? loader.item.implicitWidth : 0) + 2 * frame.host.margin
    height: (loader.item ? loader.item.implicitHeight : 0) + 2 * frame.host.margin
    flags: Qt.Dialog
    modality: Qt.WindowModal
    color: Theme.windowBackground
    // A sheet whose heading names what it edits ("Edit Mode") gives the window that heading.
    title: (loader.item && loader.item.heading) || frame.host.title

    // Only the sheet on screen closes: the second click of a double click, queued before the
    // first one closed the window, would otherwise run the clean-up again.
    function dismiss() {
        if (frame.host.window === frame)
            frame.host.dismiss();
    }

    onClosing: frame.dismiss()

    // The sheet opens with the keyboard on its first field, so that typing starts there, or on
    // its first control where it has no field, so that Tab starts there; ringed when the
    // keyboard opened it, else without a ring. A sheet that gives the focus to an item of its
    // own keeps it; one that knows its first useful control (`focusFirstControl`) puts it there.
    function focusFirstControl() {
        const sheet = loader.item;
        if (!sheet || (frame.activeFocusItem && frame.activeFocusItem !== sheet && frame.activeFocusItem !== loader))
            return;
        if (typeof sheet.focusFirstControl === "function")
            return sheet.focusFirstControl();
        let first = null;
        for (let at = sheet.nextItemInFocusChain(true); at && at !== first && frame.holds(sheet, at); at = at.nextItemInFocusChain(true)) {
            if ("cursorPosition" in at && !at.readOnly)
                return frame.startOn(at);
            if (first === null)
                first = at;
        }
        if (first !== null)
            frame.startOn(first);
    }
    function startOn(item) {
        item.forceActiveFocus(frame.openedByKeyboard ? Qt.TabFocusReason : Qt.OtherFocusReason);
        frame.ringStart();
    }
    // The window coming to the front hands the keys to its control "from the window", which draws
    // no ring: a sheet opened from the keyboard rings the control it starts on once it is in front,
    // whichever put the keys there.
    property bool ringPending: openedByKeyboard
    onActiveChanged: if (active && ringPending) Qt.callLater(frame.ringStart)
    function ringStart() {
        const item = frame.activeFocusItem;
        if (!frame.ringPending || !frame.active || !item || !("focusReason" in item))
            return;
        frame.ringPending = false;
        item.focusReason = Qt.TabFocusReason;
    }
    function holds(ancestor, item) {
        for (let at = item; at; at = at.parent) {
            if (at === ancestor)
                return true;
        }
        return false;
    }

    Shortcut {
        sequence: "Escape"
        context: Qt.WindowShortcut
        onActivated: frame.dismiss()
    }

    Item {
        objectName: "sheetArea"
        anchors.fill: parent
        anchors.margins: frame.host.margin

        Loader {
            id: loader
            objectName: "sheetContent"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            height: Math.min(implicitHeight, parent.height)
            sourceComponent: frame.content
            focus: true
            onLoaded: Qt.callLater(frame.focusFirstControl)
        }

        Connections {
            target: loader.item
            ignoreUnknownSignals: true
            function onDismiss() { frame.dismiss(); }
        }
    }
}
