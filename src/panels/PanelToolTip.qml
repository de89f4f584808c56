import QtQuick
import Kelvora

// A tooltip in a window of its own beside a floating panel.
Item {
    id: root
    objectName: "panelToolTip"
    required property FloatingPanelWindow panel
    property string text

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 8

    HUDSurface {
        anchors.fill: parent
        cornerRadius: 6
        takesClicks: false
        shadowBlur: 4
        shadowOffsetY: 1
        shadowStrength: 0.15
        PanelText {
            id: label
            objectName: "toolTipText"
            anchors.centerIn: parent
            text: root.text
            size: 11
        }
    }
}
