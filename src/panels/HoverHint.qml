import QtQuick
import Kelvora

// The small label that rises above a recording control while the pointer is on it.
HUDSurface {
    property string text
    property bool shown: false

    cornerRadius: height / 2
    takesClicks: false
    shadowBlur: 2
    shadowOffsetY: 1
    shadowStrength: 0.1
    width: hintText.implicitWidth + 12
    height: hintText.implicitHeight + 4
    x: parent ? (parent.width - width) / 2 : 0
    y: shown ? -24 : -16
    opacity: shown ? 1 : 0
    visible: opacity > 0
    outlineOpacity: 0
    Behavior on y { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
    Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }

    PanelText {
        id: hintText
        anchors.centerIn: parent
        text: parent.text
        size: 9
        weight: Font.Medium
    }
}
