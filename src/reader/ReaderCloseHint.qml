import QtQuick
import Kelvora

// The hint at the foot of the reader's loading and error screens, 30 points above the edge.
Text {
    objectName: "closeHint"
    text: qsTr("Press ESC to close")
    font: Theme.caption
    opacity: 0.5
    Accessible.role: Accessible.Paragraph
    Accessible.name: text
}
