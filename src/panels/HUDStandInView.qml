import QtQuick
import Kelvora

// What the HUD shows until its pills arrive: the pill's shape in the panel's glass, a dot that
// is red while recording, and the state's text on one line.
Item {
    id: root
    objectName: "hudStandInView"

    required property FloatingHUDController hud
    required property FloatingPanelWindow panel

    // Recording, hands-free and command recording (see FloatingHUDController::HUDState).
    readonly property bool recording: hud.stateKind >= 5 && hud.stateKind <= 7

    Rectangle {
        id: pill
        objectName: "hudPill"
        anchors.fill: parent
        radius: Math.min(width, height) / 2
        color: Theme.materialSurface
        opacity: Theme.isCompositing ? root.panel.alpha : 1
        Behavior on opacity { NumberAnimation { duration: root.panel.fadeMs } }

        Row {
            anchors.centerIn: parent
            width: Math.min(implicitWidth, pill.width - pill.radius)
            spacing: 6

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                radius: 4
                color: root.recording ? Theme.red : "#8e8e93"
            }
            Text {
                objectName: "hudText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, Math.min(implicitWidth, pill.width - pill.radius - 14))
                visible: text.length > 0
                text: root.hud.displayText
                color: "white"
                font: Theme.caption
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
        }

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.NoButton
            onContainsMouseChanged: root.hud.isHovering = containsMouse
        }
    }
}
