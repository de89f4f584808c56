import QtQuick
import Kelvora

// The keyboard focus ring of a control: an accent outline a little outside the control's edge,
// rounded like its face. It shows while the control has the focus from the keyboard (Tab,
// Shift+Tab, a shortcut), never after a pointer click: a click on the control hides it until
// the keyboard brings the focus back, so that no frame lingers under the pointer.
// Placed as a child of the control; a control whose focus is not `visualFocus` hands in `shown`.
Rectangle {
    id: ring
    objectName: "focusRing"

    property bool shown: parent !== null && parent.visualFocus === true
    // How far the ring stands out from the control's edge; a control inside a clipped list
    // draws it just inside its edge instead.
    property real outset: 3
    readonly property real faceRadius: parent && parent.background && parent.background.radius !== undefined
                                       ? parent.background.radius : 6
    property bool clickedSinceShown: false

    anchors.fill: parent
    anchors.margins: -outset
    radius: faceRadius > 0 ? faceRadius + outset : 0
    color: "transparent"
    border.width: 2
    border.color: Theme.accent
    visible: shown && !clickedSinceShown
    z: 1
    onShownChanged: clickedSinceShown = false

    // A press under the pointer is a click; Space presses the control with the pointer elsewhere.
    Connections {
        target: ring.parent
        ignoreUnknownSignals: true
        function onPressedChanged() {
            if (ring.parent.pressed && ring.parent.hovered)
                ring.clickedSinceShown = true;
        }
    }
}
