import QtQuick
import QtQuick.Window
import Kelvora

// The frame of every sheet: the content, centred, over an empty area whose click closes the
// sheet, all inset by a margin where clicks do nothing. Escape and the window manager's close
// close it too; the host runs the clean-up whichever way it goes.
Window {
    id: frame
    objectName: "dismissableSheet"

    required property SheetHost host
    required property Component content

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

    Shortcut {
        sequence: "Escape"
        context: Qt.WindowShortcut
        onActivated: frame.dismiss()
    }

    Item {
        objectName: "sheetArea"
        anchors.fill: parent
        anchors.margins: frame.host.margin

        MouseArea {
            objectName: "emptyArea"
            anchors.fill: parent
            onClicked: mouse => {
                if (!frame.host.hitsContent(loader.item, mapToItem(loader.item, mouse.x, mouse.y)))
                    frame.dismiss();
            }
        }

        Loader {
            id: loader
            objectName: "sheetContent"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            height: Math.min(implicitHeight, parent.height)
            sourceComponent: frame.content
            focus: true
        }

        Connections {
            target: loader.item
            ignoreUnknownSignals: true
            function onDismiss() { frame.dismiss(); }
        }
    }
}
