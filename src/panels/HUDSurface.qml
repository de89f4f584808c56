import QtQuick
import Kelvora

// The panels' glass: opaque, as nothing blurs what lies below on X11 and text seen through a
// clear pane would read as a second text; rounded, with a thin outline and a shadow where a
// compositor blends it; where none does, the window is cut to the same rounded shape by a
// one-bit mask and the outline is the opaque edge colour that fills the mask's stepped rim.
Rectangle {
    id: surface
    property color outline: Theme.materialPrimary
    property real outlineOpacity: 0.1
    property real cornerRadius: 0
    property alias shadowBlur: shadow.blur
    property alias shadowOffsetY: shadow.offsetY
    property alias shadowStrength: shadow.strength
    readonly property bool hudSurface: true
    // A surface that only shows (a hint) leaves clicks to what lies below.
    property bool takesClicks: true
    // How far the surface has faded in. A compositor blends the whole surface with what lies
    // below. Without one nothing can: a part-transparent surface would show the window's fill
    // through it, a grey box, and a whole glass with what it holds faded would show an empty
    // box; so the surface shows whole, with all it holds, from its first frame to its last.
    property real fade: 1
    default property alias contents: inside.data

    radius: cornerRadius
    antialiasing: true
    opacity: Theme.isCompositing ? fade : 1
    color: Theme.materialSurface
    border.width: Theme.isCompositing ? (outlineOpacity > 0 ? 0.5 : 0) : 1
    border.color: Theme.isCompositing ? Qt.rgba(outline.r, outline.g, outline.b, outlineOpacity) : Theme.materialEdge

    PanelShadow {
        id: shadow
        cornerRadius: parent.radius
    }
    Item {
        id: inside
        anchors.fill: parent
    }

    // Tells the view that holds the window's shape that this surface moved, came or went.
    function announceShape() {
        for (let item = parent; item; item = item.parent) {
            if (typeof item.reshape === "function") {
                item.reshape()
                return
            }
        }
    }
    onVisibleChanged: announceShape()
    onXChanged: announceShape()
    onYChanged: announceShape()
    onWidthChanged: announceShape()
    onHeightChanged: announceShape()
    onRadiusChanged: announceShape()
    Component.onCompleted: announceShape()
}
