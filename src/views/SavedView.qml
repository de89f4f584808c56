import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The Saved page: everything in the library, in the store's order. A click previews an item,
// the context menu listens, opens the calm reader or deletes.
Rectangle {
    id: page

    required property MainViewModel root
    property ContentStore contentStore: null
    property APIService api: null

    color: Theme.textBackground

    // Whether Return or Space opened the preview, which then shows its focus ring.
    property bool previewByKeyboard: false
    function openPreview(index, byKeyboard) {
        page.previewByKeyboard = byKeyboard;
        saved.select(index);
    }

    SavedViewModel {
        id: saved
        objectName: "savedViewModel"
        store: page.contentStore
        api: page.api
        root: page.root
        // Its times age only while someone can see them.
        onScreen: page.visible && page.Window.visibility !== Window.Hidden && page.Window.visibility !== Window.Minimized
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            Text {
                text: "Saved"
                font: Theme.headline
                color: Theme.label
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "savedCount"
                text: saved.countText
                font: Theme.caption
                color: Theme.secondaryLabel
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.separator
        }

        ColumnLayout {
            objectName: "savedLoading"
            visible: saved.shown === SavedViewModel.Loading
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The spacers take the width too: a layout grows no wider than something in it may,
            // and the state would sit at the page's left edge.
            Item { Layout.fillWidth: true; Layout.fillHeight: true }
            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                running: parent.visible
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                text: "Loading..."
                font: Theme.caption
                color: Theme.secondaryLabel
            }
            Item { Layout.fillWidth: true; Layout.fillHeight: true }
        }

        ColumnLayout {
            objectName: "savedEmpty"
            visible: saved.shown === SavedViewModel.Empty
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 16
            spacing: 12
            Item { Layout.fillWidth: true; Layout.fillHeight: true }
            IconImage {
                Layout.alignment: Qt.AlignHCenter
                source: IconTable.source("bookmark")
                sourceSize: Qt.size(40, 40)
                color: Theme.secondaryLabel
                opacity: 0.5
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Nothing saved yet"
                font: Theme.subheadline
                color: Theme.secondaryLabel
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                horizontalAlignment: Text.AlignHCenter
                text: "Use Super+E to read text aloud and save it here"
                font: Theme.caption
                color: Theme.secondaryLabel
                opacity: 0.7
            }
            Item { Layout.fillWidth: true; Layout.fillHeight: true }
        }

        RowList {
            id: list
            objectName: "savedList"
            onActivated: index => page.openPreview(index, true)
            openMenu: () => currentItem.openMenu()
            visible: saved.shown === SavedViewModel.List
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: saved
            ScrollBar.vertical: ScrollBar {}

            delegate: Rectangle {
                id: row
                required property int index
                required property string title
                required property string typeSymbol
                required property color typeColor
                required property string wordCountText
                required property string timeText
                required property bool showsHeadphones

                objectName: "savedRow" + index
                Accessible.role: Accessible.ListItem
                Accessible.name: title
                Accessible.description: [wordCountText, timeText].join(", ")
                Accessible.onPressAction: page.openPreview(row.index, false)
                width: list.width
                implicitHeight: rowLayout.implicitHeight + 24
                color: "transparent"

                TapHandler {
                    onTapped: page.openPreview(row.index, false)
                }
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: contextMenu.createObject(row).popup()
                }
                // The menu key opens it at the row's start.
                function openMenu() {
                    const menu = contextMenu.createObject(row);
                    menu.popup(row, 16, row.height / 2);
                    return menu;
                }
                Component {
                    id: contextMenu
                    Menu {
                    onClosed: destroy()
                    MenuItem {
                        objectName: "savedListen"
                        text: "Listen"
                        onTriggered: saved.listen(row.index)
                    }
                    MenuItem {
                        objectName: "savedOpenInCalmMode"
                        text: "Open in Calm Mode"
                        onTriggered: saved.openInCalmMode(row.index)
                    }
                    MenuSeparator {}
                    MenuItem {
                        objectName: "savedDelete"
                        text: "Delete"
                        onTriggered: saved.deleteItem(row.index)
                    }
                    }
                }

                RowLayout {
                    id: rowLayout
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    anchors.topMargin: 12
                    anchors.bottomMargin: 12
                    spacing: 12

                    IconImage {
                        Layout.preferredWidth: 24
                        fillMode: Image.PreserveAspectFit
                        source: IconTable.source(row.typeSymbol)
                        sourceSize: Qt.size(14, 14)
                        color: row.typeColor
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Text {
                            Layout.fillWidth: true
                            text: row.title
                            font.pixelSize: Theme.subheadline.pixelSize
                            font.weight: Font.Medium
                            color: Theme.label
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        RowLayout {
                            spacing: 8
                            Text {
                                visible: text !== ""
                                text: row.wordCountText
                                font: Theme.caption
                                color: Theme.secondaryLabel
                            }
                            Text {
                                visible: row.timeText !== ""
                                text: "•"
                                font: Theme.caption
                                color: Theme.secondaryLabel
                            }
                            Text {
                                objectName: "savedTime"
                                visible: text !== ""
                                text: row.timeText
                                font: Theme.caption
                                color: Theme.secondaryLabel
                            }
                        }
                    }
                    IconImage {
                        objectName: "headphonesBadge"
                        visible: row.showsHeadphones
                        source: IconTable.source("headphones")
                        sourceSize: Qt.size(Theme.caption.pixelSize, Theme.caption.pixelSize)
                        color: Theme.green
                    }
                    IconImage {
                        source: IconTable.source("chevron.right")
                        sourceSize: Qt.size(Theme.caption.pixelSize, Theme.caption.pixelSize)
                        color: Theme.secondaryLabel
                        opacity: 0.5
                    }
                }
                Rectangle {
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 1
                    color: Theme.separator
                }
            }

            footer: Item {
                width: list.width
                height: saved.showsLoadingMore ? loadingMore.implicitHeight + 32 : 0
                visible: saved.showsLoadingMore
                RowLayout {
                    id: loadingMore
                    objectName: "savedLoadingMore"
                    anchors.centerIn: parent
                    BusyIndicator {
                        scale: 0.8
                        running: saved.showsLoadingMore
                    }
                    Text {
                        text: "Loading more..."
                        font: Theme.caption
                        color: Theme.secondaryLabel
                    }
                }
            }
        }
    }

    // The preview of the clicked row, as a sheet of its own.
    SheetHost {
        objectName: "savedPreviewSheet"
        isPresented: saved.showsPreview
        parentWindow: page.Window.window
        title: saved.previewTitle
        sheet: Component {
            ContentPreviewSheet {
                openedByKeyboard: page.previewByKeyboard
                viewModel: saved.makePreviewSheet()
                onPlay: saved.playSelected()
                onReadInCalmMode: saved.readSelectedInCalmMode()
            }
        }
        onDismissed: saved.closePreview()
    }
}
