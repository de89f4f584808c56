import QtQuick
import QtQuick.Controls
import Kelvora

// The bordered look of a settings row's short action button; dims while pressed.
Button {
    id: button
    padding: 0
    leftPadding: 20
    rightPadding: 20
    topPadding: 8
    bottomPadding: 8
    opacity: button.pressed ? 0.7 : 1.0
    contentItem: Text {
        text: button.text
        font.pixelSize: 13
        font.weight: Font.Medium
        color: Theme.label
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 6
        color: Qt.rgba(Theme.controlBackground.r, Theme.controlBackground.g, Theme.controlBackground.b, 0.8)
        border.width: 1
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
    }
}
