import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// One digest of the list: play or pause, its name, size and length, up to three tags, the trash
// while the pointer is over it, and how long ago it was made. Right-click for Play and Delete.
Item {
    id: rowItem
    objectName: "digestRow_" + (row ? row.digestId : "")

    // Null only while the file is loaded on its own.
    property DigestRowModel row
    Accessible.role: Accessible.ListItem
    Accessible.name: row ? row.name : ""
    Accessible.description: row ? [row.itemCountText, row.durationText, row.ageText].join(", ") : ""

    implicitHeight: content.implicitHeight + 16

    HoverHandler {
        onHoveredChanged: if (rowItem.row) rowItem.row.showDelete = hovered
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: contextMenu.popup()
    }
    // The menu key opens it at the row's start.
    function openMenu() {
        contextMenu.popup(rowItem, 16, rowItem.height / 2);
        return contextMenu;
    }

    RowLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        AbstractButton {
            objectName: "playButton_" + (rowItem.row ? rowItem.row.digestId : "")
            // Named for its digest: a list of "Play" buttons tells a screen reader nothing.
            Accessible.name: rowItem.row ? rowItem.row.playButtonName : ""
            implicitWidth: 44
            implicitHeight: 44
            onClicked: rowItem.row.play()
            background: Rectangle {
                radius: 22
                color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.15)
            }
            contentItem: Item {
                IconImage {
                    objectName: "playSymbol"
                    readonly property string symbol: rowItem.row && rowItem.row.isPlaying ? "pause.fill" : "play.fill"
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    sourceSize: Qt.size(18, 18)
                    source: IconTable.source(symbol)
                    color: Theme.accent
                }
            }
            FocusRing {}
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            Label {
                objectName: "digestName"
                Layout.fillWidth: true
                text: rowItem.row ? rowItem.row.name : ""
                font: Theme.headline
                color: Theme.label
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            RowLayout {
                spacing: 8
                IconLabel {
                    objectName: "itemCount"
                    icon.source: IconTable.source("doc.text")
                    icon.width: 12
                    icon.height: 12
                    icon.color: Theme.secondaryLabel
                    text: rowItem.row ? rowItem.row.itemCountText : ""
                    font: Theme.caption
                    color: Theme.secondaryLabel
                    spacing: 4
                }
                IconLabel {
                    objectName: "duration"
                    icon.source: IconTable.source("clock")
                    icon.width: 12
                    icon.height: 12
                    icon.color: Theme.secondaryLabel
                    text: rowItem.row ? rowItem.row.durationText : ""
                    font: Theme.caption
                    color: Theme.secondaryLabel
                    spacing: 4
                }
            }
            RowLayout {
                objectName: "tagLine"
                spacing: 4
                visible: rowItem.row ? rowItem.row.visibleTags.length > 0 : false
                Repeater {
                    model: rowItem.row ? rowItem.row.visibleTags : []
                    delegate: Label {
                        required property string modelData
                        objectName: "tagChip"
                        text: modelData
                        font: Theme.caption2
                        color: Theme.label
                        leftPadding: 6
                        rightPadding: 6
                        topPadding: 2
                        bottomPadding: 2
                        background: Rectangle {
                            radius: 4
                            color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.1)
                        }
                    }
                }
            }
        }

        // The trash keeps its place while hidden: were it laid out only once shown, a click
        // arriving with the pointer would meet it where the play button is.
        Item {
            implicitWidth: 24
            implicitHeight: 24
            AbstractButton {
                objectName: "deleteButton_" + (rowItem.row ? rowItem.row.digestId : "")
                Accessible.name: rowItem.row ? "Delete " + rowItem.row.name : ""
                anchors.fill: parent
                visible: rowItem.row ? rowItem.row.showDelete : false
                onClicked: rowItem.row.remove()
                contentItem: IconImage {
                    source: IconTable.source("trash")
                    sourceSize: Qt.size(16, 16)
                    color: Theme.red
                }
                FocusRing {}
            }
        }

        Label {
            objectName: "ageText"
            text: rowItem.row ? rowItem.row.ageText : ""
            font: Theme.caption2
            color: Theme.secondaryLabel
        }
    }

    Menu {
        id: contextMenu
        objectName: "digestContextMenu"
        MenuItem {
            objectName: "contextPlay"
            text: "Play"
            onTriggered: rowItem.row.play()
        }
        MenuSeparator {}
        MenuItem {
            objectName: "contextDelete"
            text: "Delete"
            destructive: true
            onTriggered: rowItem.row.remove()
        }
    }
}
