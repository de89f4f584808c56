import QtQuick
import Kelvora

// A round icon button whose label rises above it while the pointer is on it.
HoverButton {
    id: button
    property string label
    Accessible.name: label

    HoverHint {
        objectName: "hint"
        text: button.label
        shown: button.hovered
    }
}
