import QtQuick
import Kelvora

// The small label that rises above a recording control while the pointer is on it.
HUDSurface {
    property string text
    property bool shown: false

    radius: height / 2
    takesClicks: false
    width: hintText.implicitWidth + 12
    height: hintText.implicitHeight + 4
    x: parent ? (parent.width - width) / 2 : 0
    y: shown ? -24 : -16
    opacity: shown ? 1 : 0
    visible: opacity > 0
    outlineOpacity: 0
    Behavior on y { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
    Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }

    Text {
        id: hintText
        anchors.centerIn: parent
        text: parent.text
        textFormat: Text.PlainText
        font.pixelSize: 9
        font.weight: Font.Medium
        color: Theme.materialLabel
    }
}
