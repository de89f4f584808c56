import QtQuick
import Kelvora

// The hint at the foot of the reader's loading and error screens.
Text {
    objectName: "closeHint"
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 30
    text: qsTr("Press ESC to close")
    font: Theme.caption
    opacity: 0.5
}
