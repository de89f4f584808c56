import QtQuick
import QtQuick.Shapes

// A soft circle that grows into place once, then lets a faint band of light sweep across it for as
// long as it is on screen. Each new circle starts over.
Item {
    id: circle
    objectName: "breathingCircle"

    property color color
    property bool initialAnimationComplete: false
    // Where the band's brightest line lies, in circle widths from the left edge.
    property real shimmerPhase: 0
    property bool sweeping: false

    function tint(alpha) { return Qt.rgba(color.r, color.g, color.b, color.a * alpha) }

    Rectangle {
        id: disc
        objectName: "breathingDisc"
        anchors.fill: parent
        radius: width / 2
        color: circle.color
        scale: 0.7
        opacity: 0.4
    }

    // A rounded rectangle would clip the band to its box, not to the circle: the band is the fill
    // of a circular path.
    Shape {
        objectName: "breathingShimmer"
        anchors.fill: parent
        visible: circle.initialAnimationComplete
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: (circle.shimmerPhase - 0.5) * circle.width
                y1: circle.height / 2
                x2: (circle.shimmerPhase + 0.5) * circle.width
                y2: circle.height / 2
                GradientStop { position: 0; color: circle.tint(0) }
                GradientStop { position: 0.5; color: circle.tint(0.3) }
                GradientStop { position: 1; color: circle.tint(0) }
            }
            PathAngleArc {
                centerX: circle.width / 2
                centerY: circle.height / 2
                radiusX: circle.width / 2
                radiusY: circle.height / 2
                startAngle: 0
                sweepAngle: 360
            }
        }
    }

    ParallelAnimation {
        id: entrance
        objectName: "breathingEntrance"
        NumberAnimation { target: disc; property: "scale"; from: 0.7; to: 1; duration: 800; easing.type: Easing.OutQuad }
        NumberAnimation { target: disc; property: "opacity"; from: 0.4; to: 0.8; duration: 800; easing.type: Easing.OutQuad }
    }
    PauseAnimation {
        id: sweepDelay
        duration: 800
        onFinished: circle.sweeping = true
    }
    NumberAnimation {
        objectName: "breathingSweep"
        target: circle
        property: "shimmerPhase"
        from: 0
        to: 2
        duration: 2000
        loops: Animation.Infinite
        running: circle.sweeping && circle.visible
    }

    Component.onCompleted: {
        initialAnimationComplete = true
        entrance.start()
        sweepDelay.start()
    }
}
