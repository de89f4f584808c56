import QtQuick
import Kelvora

// The panels' glass: translucent with a thin outline where a compositor blends it, opaque
// where none does. The window is cut to every visible surface, so nothing else shows.
Rectangle {
    property color outline: Theme.materialLabel
    property real outlineOpacity: 0.1
    readonly property bool hudSurface: true
    // A surface that only shows (a hint) leaves clicks to what lies below.
    property bool takesClicks: true

    color: Theme.materialSurface
    border.width: Theme.isCompositing ? 0.5 : 0
    border.color: Qt.rgba(outline.r, outline.g, outline.b, outlineOpacity)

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
    Component.onCompleted: announceShape()
}
