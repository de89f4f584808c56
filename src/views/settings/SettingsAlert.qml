import QtQuick
import QtQuick.Controls
import Kelvora

// A modal question: its title, its message (line breaks kept) and its buttons in the given
// order; Escape answers Cancel. `answered` gives the chosen button's text once the alert closes.
// It opens with the keyboard on its default button, ringed, and a screen reader hears it named
// by its title, its message, then that button.
Popup {
    id: alert

    property string title
    property string message
    // The buttons' texts, left to right; "Cancel" is the one Escape stands for.
    property var buttons: []
    // Texts of the buttons drawn as destructive.
    property var destructive: []
    // The button the keyboard starts on, drawn filled: the first that neither cancels nor
    // destroys, else Cancel, so that no stray key press destroys anything.
    readonly property string defaultButton: {
        const safe = buttons.filter(button => button !== "Cancel" && destructive.indexOf(button) < 0);
        return safe.length > 0 ? safe[0] : "Cancel";
    }

    signal answered(string button)

    parent: Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    width: 420
    padding: 20
    modal: true
    // Escape reaches only a popup that has the focus.
    focus: true
    closePolicy: Popup.CloseOnEscape
    accessibleName: alert.title
    accessibleDescription: alert.message
    onOpened: {
        const button = choices.itemAt(alert.buttons.indexOf(alert.defaultButton));
        if (button) {
            // Reopened, the alert gives the focus back to the button it last had, from no key:
            // the ring shows all the same, as it did the first time.
            button.forceActiveFocus(Qt.TabFocusReason);
            button.focusReason = Qt.TabFocusReason;
        }
    }

    background: Rectangle {
        radius: 10
        color: Theme.windowBackground
        border.color: Theme.separator
    }

    contentItem: Column {
        spacing: 12
        Text {
            objectName: "alertTitle"
            width: alert.availableWidth
            text: alert.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.headline
            color: Theme.label
        }
        Text {
            objectName: "alertMessage"
            width: alert.availableWidth
            text: alert.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.body
            color: Theme.label
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            // The default button is the alert's main one: Return presses it unless Tab has put
            // the keyboard on another.
            ReturnKeyButton {
                button: choices.count > 0 ? choices.itemAt(alert.buttons.indexOf(alert.defaultButton)) : null
            }
            Repeater {
                id: choices
                model: alert.buttons
                Button {
                    required property string modelData
                    objectName: "alertButton_" + modelData
                    text: modelData
                    destructive: alert.destructive.indexOf(modelData) >= 0
                    highlighted: modelData === alert.defaultButton
                    onClicked: {
                        alert.close()
                        alert.answered(modelData)
                    }
                }
            }
        }
    }
}
