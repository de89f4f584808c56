import QtQuick
import Kelvora

// A round icon button that brightens under the pointer; only the circle takes clicks.
Item {
    id: button
    property string icon: "xmark"
    property int size: 18
    property int iconSize: 8
    readonly property alias hovered: area.containsMouse
    signal clicked()
    Accessible.role: Accessible.Button
    Accessible.onPressAction: button.clicked()

    width: size
    height: size

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(Theme.materialPrimary.r, Theme.materialPrimary.g, Theme.materialPrimary.b,
                       button.hovered ? 0.15 : 0.08)
        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
    }
    HUDIcon {
        anchors.centerIn: parent
        symbol: button.icon
        size: button.iconSize
        color: button.hovered ? Theme.materialLabel : Theme.materialSecondaryLabel
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        containmentMask: QtObject {
            function contains(point: point): bool {
                const r = button.size / 2
                return Math.pow(point.x - r, 2) + Math.pow(point.y - r, 2) <= r * r
            }
        }
        onClicked: button.clicked()
    }
}
