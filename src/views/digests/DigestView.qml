import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The Digests page: the header with its Create menu, the beta banner, then the generation's
// progress, the empty state or the list of digests. The create controls stay disabled while the
// feature is being built; the custom sheet opens only from code.
Item {
    id: page
    objectName: "digestsView"

    // Null only while the file is loaded on its own.
    property DigestViewModel viewModel

    Binding {
        target: page.viewModel
        property: "isActive"
        value: page.visible
        when: page.viewModel !== null
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "digestsHeader"
            Layout.fillWidth: true
            Layout.margins: 16
            Label {
                text: "Digests"
                font: Theme.headline
                color: Theme.label
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                id: createButton
                objectName: "createMenuButton"
                text: "Create"
                display: AbstractButton.IconOnly
                icon.source: IconTable.source("plus")
                icon.width: 16
                icon.height: 16
                icon.color: Theme.label
                enabled: page.viewModel ? page.viewModel.isCreateEnabled : false
                onClicked: createMenu.open()

                Menu {
                    id: createMenu
                    objectName: "createMenu"
                    y: createButton.height
                }
                // The entries come from the page's model; a separator is an empty, inert line.
                Instantiator {
                    model: page.viewModel ? page.viewModel.menuItems : []
                    delegate: MenuItem {
                        required property var modelData
                        required property int index
                        readonly property bool isSeparator: modelData.kind === "separator"
                        text: modelData.text
                        icon.source: isSeparator ? "" : IconTable.source(modelData.icon)
                        enabled: !isSeparator
                        height: isSeparator ? 9 : implicitHeight
                        onTriggered: page.viewModel.chooseMenuItem(index)
                    }
                    onObjectAdded: (index, object) => createMenu.insertItem(index, object)
                    onObjectRemoved: (index, object) => createMenu.removeItem(object)
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }

        Rectangle {
            objectName: "betaBanner"
            Layout.fillWidth: true
            implicitHeight: banner.implicitHeight + 32
            color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.08)

            ColumnLayout {
                id: banner
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.margins: 16
                spacing: 8

                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 6
                    IconImage {
                        source: IconTable.source("hammer.fill")
                        sourceSize: Qt.size(16, 16)
                        color: Theme.orange
                    }
                    Label {
                        objectName: "bannerNotice"
                        text: page.viewModel ? page.viewModel.bannerNotice : ""
                        font: Theme.headline
                        color: Theme.warningText
                    }
                    Label {
                        text: "BETA"
                        font.pixelSize: Theme.caption2.pixelSize
                        font.bold: true
                        color: Theme.warningText
                        leftPadding: 6
                        rightPadding: 6
                        topPadding: 2
                        bottomPadding: 2
                        background: Rectangle { radius: 4; color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.2) }
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: "Digests are currently being built out. The feature partially works but is in very active development."
                    font: Theme.caption
                    color: Theme.secondaryLabel
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 4
                    Label {
                        text: "For support, reach out to"
                        font: Theme.caption2
                        color: Theme.secondaryLabel
                    }
                    Label {
                        objectName: "supportEmail"
                        text: page.viewModel ? page.viewModel.supportEmail : ""
                        font: Theme.caption2
                        color: Theme.accentText
                    }
                }
            }
        }

        Label {
            objectName: "digestsError"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 4
            visible: text !== ""
            text: page.viewModel ? page.viewModel.errorMessage : ""
            font: Theme.caption
            color: Theme.red
            elide: Text.ElideRight
        }

        StackLayout {
            objectName: "digestsContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: page.viewModel ? page.viewModel.contentState : DigestViewModel.Empty

            Item {
                objectName: "generatingView"
                ColumnLayout {
                    anchors.centerIn: parent
                    spacing: 16
                    ProgressBar {
                        objectName: "generationProgress"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: 200
                        from: 0
                        to: 1
                        value: page.viewModel ? page.viewModel.generationProgress : 0
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: "Generating digest..."
                        font: Theme.body
                        color: Theme.secondaryLabel
                    }
                    Label {
                        objectName: "generationPercentage"
                        Layout.alignment: Qt.AlignHCenter
                        text: page.viewModel ? page.viewModel.percentageText : ""
                        font: Theme.caption
                        color: Theme.secondaryLabel
                    }
                }
            }

            Item {
                objectName: "emptyState"
                ColumnLayout {
                    anchors.centerIn: parent
                    spacing: 12
                    IconImage {
                        Layout.alignment: Qt.AlignHCenter
                        source: IconTable.source("waveform.badge.plus")
                        sourceSize: Qt.size(48, 48)
                        color: Theme.secondaryLabel
                        opacity: 0.5
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: "No digests yet"
                        font: Theme.headline
                        color: Theme.secondaryLabel
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: "Create a podcast from your saved articles"
                        font: Theme.caption
                        color: Theme.secondaryLabel
                        opacity: 0.7
                    }
                    Button {
                        objectName: "createDailyBriefingButton"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: 8
                        text: "Create Daily Briefing"
                        highlighted: true
                        enabled: page.viewModel ? page.viewModel.isCreateEnabled : false
                        onClicked: page.viewModel.startDailyBriefing()
                    }
                }
            }

            RowList {
                objectName: "digestList"
                // A digest's own action is to play; its menu holds the rest.
                onActivated: currentItem.row.play()
                openMenu: () => currentItem.openMenu()
                clip: true
                // The ring stands out from the row, clear of its play button and its date.
                ringOutset: 6
                leftMargin: 16
                rightMargin: 16
                topMargin: 8
                bottomMargin: 8
                model: page.viewModel ? page.viewModel.rows : []
                delegate: DigestRow {
                    required property var modelData
                    width: ListView.view.width - 32
                    row: modelData
                }
                ScrollBar.vertical: ScrollBar {}
            }
        }
    }

    SheetHost {
        objectName: "createDigestSheetHost"
        isPresented: page.viewModel ? page.viewModel.showCreateSheet : false
        parentWindow: page.Window.window
        title: "Create Digest"
        sheet: Component { CreateDigestSheet { viewModel: page.viewModel.makeCreateSheet() } }
        onDismissed: page.viewModel.showCreateSheet = false
    }
}
