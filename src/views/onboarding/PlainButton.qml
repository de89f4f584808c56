import QtQuick
import QtQuick.Controls
import Kelvora

// A borderless button whose title is the whole of it, in the secondary colour unless tinted.
Button {
    id: control

    property color tint: Theme.secondaryLabel

    flat: true
    contentItem: Label {
        text: control.text
        font: control.font
        color: control.tint
        verticalAlignment: Text.AlignVCenter
        opacity: control.down ? 0.6 : 1
    }
    background: Item {
        implicitHeight: 28
    }
    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
