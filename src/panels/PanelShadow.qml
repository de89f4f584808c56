import QtQuick
import Kelvora

// The shadow a panel casts where a compositor blends it: rings of black around the surface's
// shape that thin out over `blur` pixels, moved `offsetY` down. It lies behind its surface and
// inside the window's margin; without a compositor there is nothing to blend it with.
Item {
    id: shadow
    property real cornerRadius: 0
    property int blur: 6
    property real offsetY: 2
    property real strength: 0.15
    // Each ring's share, so that where all of them overlap the shadow is `strength` dark.
    readonly property real ringOpacity: 1 - Math.pow(1 - strength, 1 / Math.max(1, blur))

    anchors.fill: parent
    z: -1
    visible: Theme.isCompositing && blur > 0 && strength > 0

    Repeater {
        model: shadow.visible ? shadow.blur : 0
        Rectangle {
            required property int index
            readonly property real spread: index + 1
            x: -spread
            y: shadow.offsetY - spread
            width: shadow.width + 2 * spread
            height: shadow.height + 2 * spread
            radius: shadow.cornerRadius + spread
            antialiasing: true
            color: Qt.rgba(0, 0, 0, shadow.ringOpacity)
        }
    }
}
