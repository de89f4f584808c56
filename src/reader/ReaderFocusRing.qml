import QtQuick
import Kelvora

// The ring around one of the reader's own buttons while the keyboard is on it; a click leaves
// none behind. A swatch that only Tab can focus shows it while it has the focus.
Rectangle {
    property Item control: parent

    anchors.fill: control
    anchors.margins: -2
    radius: 6
    color: "transparent"
    border.width: 2
    border.color: Theme.accent
    visible: !!control && (control.visualFocus !== undefined ? control.visualFocus : control.activeFocus)
}
