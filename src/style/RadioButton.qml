import QtQuick
import QtQuick.Templates as T
import Kelvora

// One choice of several: a small round well, filled with the accent and a white centre when
// chosen, at the leading edge before the choice's text.
T.RadioButton {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)

    padding: 6
    spacing: 8
    font: Theme.body
    focusPolicy: Qt.TabFocus

    indicator: Rectangle {
        implicitWidth: 16
        implicitHeight: 16
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: width / 2
        opacity: control.enabled ? 1 : Theme.disabledOpacity
        color: control.checked ? Theme.prominentFill : Theme.controlBackground
        border.width: control.checked ? 0 : 1
        border.color: Theme.controlBorder

        Rectangle {
            anchors.centerIn: parent
            width: 6
            height: 6
            radius: 3
            color: "white"
            visible: control.checked
        }
    }

    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        font: control.font
        color: Theme.label
        opacity: control.enabled ? 1 : Theme.disabledOpacity
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    FocusRing {}
}
