import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The context overlay's menu: a header naming what is in front, the rows to choose from and,
// while an action runs, a processing row. Everything it shows and does is the menu model's;
// the texts come from other applications and are drawn as plain text.
Item {
    id: root
    objectName: "overlayMenuView"

    required property OverlayMenuModel menu
    required property FloatingPanelWindow panel

    implicitWidth: Math.max(280, column.implicitWidth)
    implicitHeight: column.implicitHeight

    Rectangle {
        id: background
        anchors.fill: parent
        // Opaque, so that no text of the window below reads through it; outlined faintly and
        // shadowed where a compositor blends the panel; where none does, the window's shape
        // rounds it and the opaque edge colour outlines it.
        radius: 12
        antialiasing: true
        color: Theme.windowBackground
        border.width: 1
        border.color: Theme.isCompositing ? Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.1)
                                          : Theme.materialEdge
        PanelShadow {
            cornerRadius: background.radius
            blur: 12
            offsetY: 4
            strength: 0.2
        }
        opacity: Theme.isCompositing ? root.panel.alpha : 1
        Behavior on opacity { NumberAnimation { duration: root.panel.fadeMs } }

        ColumnLayout {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0

            ColumnLayout {
                objectName: "overlayHeader"
                visible: root.menu.hasContext
                Layout.fillWidth: true
                Layout.margins: 12
                spacing: 4

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    IconImage {
                        source: IconTable.source(root.menu.contextIcon)
                        sourceSize: Qt.size(14, 14)
                        color: Theme.secondaryLabel
                    }
                    PanelText {
                        objectName: "contextLabel"
                        // Read out as the menu's name too, when the first row takes the keys.
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Layout.fillWidth: true
                        text: root.menu.contextLabel
                        size: Theme.caption.pixelSize
                        color: Theme.secondaryLabel
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    AbstractButton {
                        objectName: "closeButton"
                        Accessible.name: "Close"
                        implicitWidth: 16
                        implicitHeight: 16
                        opacity: 0.6
                        contentItem: IconImage {
                            source: IconTable.source("xmark")
                            sourceSize: Qt.size(10, 10)
                            color: Theme.secondaryLabel
                        }
                        onClicked: root.menu.close()
                    }
                }
                PanelText {
                    objectName: "excerpt"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    visible: text !== ""
                    Layout.fillWidth: true
                    Layout.preferredWidth: 256
                    text: root.menu.excerpt
                    size: Theme.caption2.pixelSize
                    italic: true
                    color: Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.7)
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                implicitHeight: 1
                color: Theme.separator
            }

            // The rows, one menu to a screen reader, named by the header. The panel never takes
            // the focus from the application in front; while it holds the keyboard, the selected
            // row has the focus inside it, so that a screen reader says the row Return runs.
            ColumnLayout {
                id: rows
                objectName: "menuRows"
                Accessible.role: Accessible.PopupMenu
                Accessible.name: root.menu.hasContext ? root.menu.contextLabel : "Actions"
                Layout.fillWidth: true
                Layout.topMargin: 6
                Layout.bottomMargin: 6
                spacing: 2

                Repeater {
                    model: root.menu
                    delegate: Item {
                        id: rowItem
                        objectName: "menuRow_" + model.itemId
                        required property var model
                        required property int index
                        readonly property bool isSelected: model.isSelected
                        Layout.fillWidth: true
                        implicitWidth: rowContent.implicitWidth + 12 + 24
                        implicitHeight: model.isSeparator ? 9 : rowContent.implicitHeight + 16

                        // The selection's row takes the focus, a hint too (reported dimmed), so
                        // that a screen reader says the row the selection rests on; a divider
                        // cannot, and leaves it to the menu. Return runs nothing on either. The
                        // rows left behind as the overlay goes (no context) take nothing: a
                        // screen reader would say them after the menu is gone.
                        function takeFocus() {
                            if (!isSelected || !root.menu.hasContext)
                                return
                            if (entry.visible)
                                entry.forceActiveFocus()
                            else
                                rows.forceActiveFocus()
                        }
                        onIsSelectedChanged: takeFocus()
                        Component.onCompleted: takeFocus()

                        Rectangle {
                            objectName: "divider"
                            Accessible.role: Accessible.Separator
                            visible: rowItem.model.isSeparator
                            anchors.verticalCenter: parent.verticalCenter
                            x: 12
                            width: parent.width - 24
                            height: 1
                            color: Theme.separator
                        }
                        Rectangle {
                            id: entry
                            objectName: "menuEntry"
                            visible: !rowItem.model.isSeparator
                            // A hint is reported dimmed, and choosing it runs nothing; the pointer
                            // still selects it, and the keyboard may rest on it.
                            readonly property bool dimmed: rowItem.model.isDisabled
                            Accessible.role: Accessible.MenuItem
                            Accessible.name: rowItem.model.title
                            Accessible.description: rowItem.model.shortcut
                            Accessible.focusable: true
                            Accessible.selectable: true
                            Accessible.selected: rowItem.isSelected
                            Accessible.onPressAction: root.menu.clickRow(rowItem.index)
                            anchors.fill: parent
                            anchors.leftMargin: 6
                            anchors.rightMargin: 6
                            radius: 6
                            color: rowItem.model.isSelected || rowItem.model.isHovering
                                   ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.15) : "transparent"
                            opacity: rowItem.model.isDisabled ? 0.5 : 1
                            RowLayout {
                                id: rowContent
                                anchors.fill: parent
                                anchors.leftMargin: 12
                                anchors.rightMargin: 12
                                spacing: 10
                                IconImage {
                                    Layout.preferredWidth: 20
                                    source: IconTable.source(rowItem.model.icon)
                                    sourceSize: Qt.size(14, 14)
                                    color: rowItem.model.isDisabled ? Theme.secondaryLabel : Theme.label
                                }
                                PanelText {
                                    objectName: "rowTitle"
                                    Layout.fillWidth: true
                                    text: rowItem.model.title
                                    size: 13
                                    color: rowItem.model.isDisabled ? Theme.secondaryLabel : Theme.label
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                                PanelText {
                                    visible: rowItem.model.shortcut !== ""
                                    text: rowItem.model.shortcut
                                    size: 11
                                    color: Theme.secondaryLabel
                                }
                            }
                        }
                        // Beside the entry, not in it: a hint's entry is disabled, and the
                        // pointer selects every row.
                        MouseArea {
                            anchors.fill: parent
                            hoverEnabled: true
                            onEntered: root.menu.enterRow(rowItem.index)
                            onExited: root.menu.leaveRow(rowItem.index)
                            onClicked: root.menu.clickRow(rowItem.index)
                        }
                    }
                }
            }

            Rectangle {
                visible: root.menu.isProcessing
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                implicitHeight: 1
                color: Theme.separator
            }
            RowLayout {
                visible: root.menu.isProcessing
                Layout.margins: 8
                spacing: 6
                BusyIndicator {
                    implicitWidth: 16
                    implicitHeight: 16
                    running: root.menu.isProcessing
                }
                PanelText {
                    text: "Processing..."
                    size: Theme.caption.pixelSize
                    color: Theme.secondaryLabel
                }
            }
        }
    }
}
