import QtQuick
import QtQuick.Controls.impl
import QtQuick.Templates as T
import Kelvora

// A menu entry: the label colour (red when `destructive`), white on the accent while the
// pointer is on it.
T.MenuItem {
    id: control

    property bool destructive: false

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)

    topPadding: 4
    bottomPadding: 4
    leftPadding: 10
    rightPadding: 10
    spacing: 6
    font: Theme.body

    readonly property color textColor: control.highlighted && control.enabled ? "white"
                                     : control.destructive ? Theme.destructiveText : Theme.label

    icon.width: 14
    icon.height: 14
    icon.color: textColor

    contentItem: IconLabel {
        readonly property real arrowPadding: control.subMenu && control.arrow ? control.arrow.width + control.spacing : 0
        readonly property real indicatorPadding: control.checkable && control.indicator ? control.indicator.width + control.spacing : 0
        leftPadding: !control.mirrored ? indicatorPadding : arrowPadding
        rightPadding: control.mirrored ? indicatorPadding : arrowPadding
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        alignment: Qt.AlignLeft
        icon: control.icon
        text: control.text
        font: control.font
        color: control.textColor
        opacity: control.enabled ? 1 : Theme.disabledOpacity
    }

    indicator: ColorImage {
        x: control.mirrored ? control.width - width - control.rightPadding : control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        visible: control.checked
        source: control.checkable ? IconTable.source("checkmark") : ""
        sourceSize: Qt.size(12, 12)
        color: control.textColor
    }

    arrow: ColorImage {
        x: control.mirrored ? control.leftPadding : control.width - width - control.rightPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        visible: control.subMenu
        source: control.subMenu ? IconTable.source("chevron.right") : ""
        sourceSize: Qt.size(12, 12)
        color: control.textColor
    }

    background: Rectangle {
        implicitWidth: 180
        implicitHeight: 26
        radius: 4
        color: control.highlighted && control.enabled ? Theme.prominentFill : "transparent"
    }
}
