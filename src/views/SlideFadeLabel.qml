import QtQuick
import QtQuick.Controls

// A label that enters from the leading edge while fading in, and leaves the same way; it is
// gone (not only transparent) once it has left, so a row can centre what remains.
Label {
    id: label

    property bool shown: true

    visible: opacity > 0
    opacity: shown ? 1 : 0
    transform: Translate {
        x: label.shown ? 0 : -12
        Behavior on x {
            NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
        }
    }

    Behavior on opacity {
        NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
    }
}
