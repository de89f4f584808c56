import QtQuick
import QtQuick.Templates as T
import Kelvora

// A spinning arc in the secondary label colour, visible on both appearances.
T.BusyIndicator {
    id: control

    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding

    padding: 2

    contentItem: Item {
        implicitWidth: 20
        implicitHeight: 20
        opacity: control.running ? 1 : 0
        Behavior on opacity { OpacityAnimator { duration: 250 } }

        Canvas {
            id: arc
            anchors.fill: parent
            property color stroke: Theme.secondaryLabel
            onStrokeChanged: requestPaint()
            onPaint: {
                const context = getContext("2d");
                context.reset();
                const lineWidth = Math.max(2, width / 10);
                context.lineWidth = lineWidth;
                context.lineCap = "round";
                context.strokeStyle = stroke;
                context.beginPath();
                context.arc(width / 2, height / 2, Math.min(width, height) / 2 - lineWidth, 0, Math.PI * 1.5);
                context.stroke();
            }
            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 900
                loops: Animation.Infinite
                running: control.running && control.visible
            }
        }
    }
}
