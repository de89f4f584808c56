import QtQuick
import Kelvora

// Stops the recording: a small square on a circle, with "Done" or "Send" rising above it.
Item {
    id: button
    property string label: "Done"
    readonly property alias hovered: area.containsMouse
    signal clicked()
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: button.clicked()

    width: 22
    height: 22
    scale: hovered ? 1.05 : 1.0
    Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.InOutQuad } }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(Theme.materialPrimary.r, Theme.materialPrimary.g, Theme.materialPrimary.b,
                       button.hovered ? 0.15 : 0.1)
    }
    Rectangle {
        anchors.centerIn: parent
        width: 10
        height: 10
        radius: 2
        color: Qt.rgba(Theme.materialPrimary.r, Theme.materialPrimary.g, Theme.materialPrimary.b,
                       button.hovered ? 1.0 : 0.8)
    }
    HoverHint {
        objectName: "hint"
        text: button.label
        shown: button.hovered
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        containmentMask: QtObject {
            function contains(point: point): bool {
                return Math.pow(point.x - 11, 2) + Math.pow(point.y - 11, 2) <= 121
            }
        }
        onClicked: button.clicked()
    }
}
