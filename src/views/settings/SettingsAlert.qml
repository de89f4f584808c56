import QtQuick
import QtQuick.Controls
import Kelvora

// A modal question: its title, its message (line breaks kept) and its buttons in the given
// order; Escape answers Cancel. `answered` gives the chosen button's text once the alert closes.
Popup {
    id: alert

    property string title
    property string message
    // The buttons' texts, left to right; "Cancel" is the one Escape stands for.
    property var buttons: []
    // Texts of the buttons drawn as destructive.
    property var destructive: []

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
            Repeater {
                model: alert.buttons
                Button {
                    required property string modelData
                    objectName: "alertButton_" + modelData
                    text: modelData
                    destructive: alert.destructive.indexOf(modelData) >= 0
                    onClicked: {
                        alert.close()
                        alert.answered(modelData)
                    }
                }
            }
        }
    }
}
