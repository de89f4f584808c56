import QtQuick
import QtQuick.Controls
import Kelvora

// One key's cap: its label on the control background, in a grey outline.
Label {
    property int size: 12
    font.pixelSize: size
    font.weight: Font.Medium
    color: Theme.label
    leftPadding: size === 12 ? 10 : 12
    rightPadding: leftPadding
    topPadding: size === 12 ? 6 : 8
    bottomPadding: topPadding
    background: Rectangle {
        radius: 4
        color: Theme.controlBackground
        border.width: 1
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
    }
}
