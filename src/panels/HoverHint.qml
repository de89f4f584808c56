import QtQuick
import Kelvora

// The small label that rises above a recording control while the pointer is on it.
HUDSurface {
    id: hint
    property string text
    property bool shown: false
    // How far the hint has risen and faded in.
    property real appearance: shown ? 1 : 0
    Behavior on appearance { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }

    cornerRadius: height / 2
    takesClicks: false
    shadowBlur: 2
    shadowOffsetY: 1
    shadowStrength: 0.1
    width: hintText.implicitWidth + 12
    height: hintText.implicitHeight + 4
    x: parent ? (parent.width - width) / 2 : 0
    y: -16 - 8 * appearance
    fade: appearance
    visible: appearance > 0
    outlineOpacity: 0

    PanelText {
        id: hintText
        anchors.centerIn: parent
        text: hint.text
        size: 9
        weight: Font.Medium
    }
}
