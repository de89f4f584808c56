import QtQuick
import QtQuick.Templates as T
import Kelvora

// An on/off switch: a rounded track, accent when on, with a white knob that slides to the
// trailing end. Its title, when it has one, sits before the track, so that the track keeps the
// trailing edge of its row.
T.Switch {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)

    padding: 2
    spacing: 8
    font: Theme.body
    focusPolicy: Qt.TabFocus

    indicator: Rectangle {
        implicitWidth: 36
        implicitHeight: 20
        x: control.text ? control.width - width - control.rightPadding
                        : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        opacity: control.enabled ? 1 : Theme.disabledOpacity
        color: control.checked ? Theme.prominentFill : Theme.controlTrack
        border.width: control.checked ? 0 : 1
        border.color: Theme.controlBorder

        Rectangle {
            width: parent.height - 4
            height: width
            radius: width / 2
            y: 2
            x: 2 + control.visualPosition * (parent.width - width - 4)
            color: control.down ? "#e8e8e8" : "white"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.15)
            Behavior on x {
                enabled: !control.down
                NumberAnimation { duration: 120 }
            }
        }
    }

    contentItem: Text {
        rightPadding: control.indicator ? control.indicator.width + control.spacing : 0
        text: control.text
        font: control.font
        color: Theme.label
        opacity: control.enabled ? 1 : Theme.disabledOpacity
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    FocusRing {}
}
