import QtQuick
import Kelvora

// Return and Enter press the main button of the screen or sheet this sits in, once a press
// (a held key does not repeat it), while the button shows and is enabled. A one-line field
// leaves the key to it, a multi-line field keeps it for its line breaks, and a button that has
// the keyboard takes it for itself (ButtonKeys.h): then Return presses that button instead.
// `action` runs in place of the button's click where Return means a little more.
Shortcut {
    objectName: "returnKeyButton"

    property Item button: null
    property var action: null

    sequences: ["Return", "Enter"]
    autoRepeat: false
    enabled: button !== null && button.visible && button.enabled
    onActivated: action ? action() : button.clicked()
}
