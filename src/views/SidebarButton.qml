import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelvora

// One row of the sidebar: a symbol, and while expanded the label and an optional "Beta" badge.
// Collapsed, the label moves into the tooltip. A screen reader hears a tab, and whether it is
// the selected one.
T.TabButton {
    id: button

    property string title
    property string symbol
    property bool isSelected: false
    property bool isCollapsed: false
    property bool isBeta: false
    Accessible.name: title
    Accessible.selectable: true
    Accessible.selected: isSelected
    // Chosen by the page it shows, not by a click of its own.
    checkable: false

    hoverEnabled: true
    clip: true
    implicitHeight: row.implicitHeight + 16

    // Beside the icon: above or below it, the tip would cover the neighbouring row.
    ToolTip {
        objectName: "sidebarTip"
        text: button.title
        visible: button.isCollapsed && button.hovered
        delay: 500
        x: button.width + 6
        y: (button.height - height) / 2
    }

    background: Rectangle {
        radius: 8
        color: button.isSelected ? Theme.textBackground
             : button.hovered ? Theme.hoveredRow
             : "transparent"
        border.width: button.isSelected ? 1 : 0
        border.color: Theme.controlBorder
    }

    contentItem: Item {
        implicitHeight: row.implicitHeight
        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: button.isCollapsed ? 0 : 12
            anchors.rightMargin: anchors.leftMargin
            spacing: 12
            opacity: button.isSelected ? 1 : 0.8

            IconImage {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 16
                Layout.alignment: Qt.AlignVCenter
                Layout.fillWidth: button.isCollapsed
                fillMode: Image.PreserveAspectFit
                sourceSize: Qt.size(16, 16)
                source: IconTable.source(button.symbol)
                color: Theme.label
            }
            SlideFadeLabel {
                objectName: "label"
                shown: !button.isCollapsed
                Layout.fillWidth: true
                text: button.title
                font.pixelSize: 14
                font.weight: button.isSelected ? Font.Medium : Font.Normal
                color: Theme.label
                elide: Text.ElideRight
            }
            SlideFadeLabel {
                objectName: "betaBadge"
                shown: button.isBeta && !button.isCollapsed
                text: "Beta"
                font.pixelSize: 9
                font.weight: Font.Medium
                color: Theme.secondaryLabel
                leftPadding: 5
                rightPadding: 5
                topPadding: 2
                bottomPadding: 2
                background: Rectangle {
                    radius: 4
                    color: Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.08)
                }
            }
        }
    }
    // Inside the edge: the button clips what stands outside it.
    FocusRing { outset: 0 }
}
