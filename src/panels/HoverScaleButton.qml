import QtQuick
import Kelvora

// A button whose content grows a little under the pointer and shrinks while pressed.
Item {
    id: button
    default property alias content: holder.data
    readonly property alias hovered: area.containsMouse
    readonly property alias pressed: area.pressed
    signal clicked()
    Accessible.role: Accessible.Button
    Accessible.onPressAction: button.clicked()

    Item {
        id: holder
        anchors.fill: parent
        scale: button.pressed ? 0.92 : button.hovered ? 1.05 : 1.0
        Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.InOutQuad } }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
}
