import QtQuick
import QtQuick.Shapes
import Kelvora

// The burst's pieces over the whole window. Each piece flies on the render thread; the overlay
// takes no input, so everything beneath stays usable during a burst.
Item {
    id: overlay

    required property ConfettiBurst confetti

    enabled: false
    onWidthChanged: confetti.size = Qt.size(width, height)
    onHeightChanged: confetti.size = Qt.size(width, height)
    Component.onCompleted: confetti.size = Qt.size(width, height)

    Repeater {
        objectName: "confettiPieces"
        model: overlay.confetti.pieces
        delegate: Item {
            id: piece
            required property var modelData
            width: 12 * modelData.scale
            height: 8 * modelData.scale
            x: modelData.x - width / 2
            y: modelData.y - height / 2
            rotation: modelData.rotation
            scale: modelData.scale

            Loader {
                anchors.fill: parent
                sourceComponent: piece.modelData.shapeType === 0 ? circle
                               : piece.modelData.shapeType === 1 ? rectangle
                               : piece.modelData.shapeType === 2 ? triangle : capsule
            }
            Component {
                id: circle
                Item {
                    Rectangle {
                        anchors.centerIn: parent
                        width: parent.height
                        height: parent.height
                        radius: height / 2
                        color: piece.modelData.color
                    }
                }
            }
            Component {
                id: rectangle
                Rectangle { color: piece.modelData.color }
            }
            Component {
                id: capsule
                Rectangle { radius: height / 2; color: piece.modelData.color }
            }
            Component {
                id: triangle
                Shape {
                    ShapePath {
                        strokeWidth: -1
                        fillColor: piece.modelData.color
                        startX: piece.width / 2; startY: 0
                        PathLine { x: piece.width; y: piece.height }
                        PathLine { x: 0; y: piece.height }
                        PathLine { x: piece.width / 2; y: 0 }
                    }
                }
            }

            // One curve for every property of the flight.
            readonly property var easeOut: [0, 0, 0.58, 1, 1, 1]
            SequentialAnimation {
                running: true
                PauseAnimation { duration: piece.modelData.delay * 1000 }
                ParallelAnimation {
                    XAnimator { target: piece; to: piece.modelData.targetX - piece.width / 2; duration: piece.modelData.duration * 1000; easing.type: Easing.Bezier; easing.bezierCurve: piece.easeOut }
                    YAnimator { target: piece; to: piece.modelData.targetY - piece.height / 2; duration: piece.modelData.duration * 1000; easing.type: Easing.Bezier; easing.bezierCurve: piece.easeOut }
                    RotationAnimator { target: piece; to: piece.modelData.targetRotation; duration: piece.modelData.duration * 1000; easing.type: Easing.Bezier; easing.bezierCurve: piece.easeOut }
                    ScaleAnimator { target: piece; to: piece.modelData.targetScale; duration: piece.modelData.duration * 1000; easing.type: Easing.Bezier; easing.bezierCurve: piece.easeOut }
                    OpacityAnimator { target: piece; to: 0; duration: piece.modelData.duration * 1000; easing.type: Easing.Bezier; easing.bezierCurve: piece.easeOut }
                }
            }
        }
    }
}
