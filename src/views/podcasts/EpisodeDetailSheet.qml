import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// One episode's sheet: sources, the request for a new podcast, the podcasts made so far, and
// the episode's deletion after a confirmation. Its size is fixed; the sections scroll inside.
Rectangle {
    id: sheet
    objectName: "episodeDetailSheet"
    signal dismiss()

    // Null only while the file is loaded on its own.
    property EpisodeDetailSheetModel viewModel
    readonly property string heading: viewModel ? viewModel.title : ""

    implicitWidth: 450
    implicitHeight: 550
    // A card of its own over the sheet's frame: its sections scroll to its edges, and on the
    // frame's colour nothing would show where the sheet ends.
    color: Theme.controlBackground
    radius: 12
    border.width: 1
    border.color: Theme.separator

    Component.onCompleted: if (viewModel) viewModel.appear()

    Connections {
        target: sheet.viewModel
        function onDismiss() { sheet.dismiss(); }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            Button {
                objectName: "closeButton"
                flat: true
                palette.buttonText: Theme.accentText
                text: "Close"
                onClicked: sheet.dismiss()
            }
            Label {
                objectName: "sheetTitle"
                Layout.fillWidth: true
                text: sheet.viewModel ? sheet.viewModel.title : ""
                font: Theme.headline
                color: Theme.label
                elide: Text.ElideRight
                maximumLineCount: 1
                horizontalAlignment: Text.AlignHCenter
            }
            ToolButton {
                objectName: "trashButton"
                Accessible.name: "Delete episode"
                icon.source: IconTable.source("trash")
                icon.color: Theme.red
                icon.width: 16
                icon.height: 16
                onClicked: sheet.viewModel.showingDeleteConfirm = true
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "detailSpinner"
                anchors.centerIn: parent
                visible: !!sheet.viewModel && sheet.viewModel.isLoading
                running: visible
            }

            // Sources are built as they scroll into view; the generate form and the podcasts
            // follow the last of them.
            ListView {
                id: scroll
                objectName: "detailScroll"
                anchors.fill: parent
                visible: !!sheet.viewModel && !sheet.viewModel.isLoading && sheet.viewModel.hasDetail
                clip: true
                topMargin: 16
                bottomMargin: 16
                spacing: 0
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
                model: sheet.viewModel && sheet.viewModel.hasDetail ? sheet.viewModel.sources : []
                header: Label {
                    objectName: "sourcesHeading"
                    x: 16
                    width: scroll.width - 32
                    bottomPadding: 8
                    text: sheet.viewModel ? sheet.viewModel.sourcesHeading : ""
                    font: Theme.headline
                    color: Theme.label
                }
                delegate: RowLayout {
                    required property var modelData
                    required property int index
                    objectName: "sourceRow_" + index
                    x: 16
                    width: scroll.width - 32
                    height: implicitHeight + 8
                    IconImage {
                        source: IconTable.source("doc.text")
                        sourceSize: Qt.size(14, 14)
                        color: Theme.secondaryLabel
                    }
                    Label {
                        Layout.fillWidth: true
                        text: modelData.title
                        color: Theme.label
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Label {
                        visible: modelData.wordsText !== ""
                        text: modelData.wordsText
                        font: Theme.caption
                        color: Theme.secondaryLabel
                    }
                }
                footer: ColumnLayout {
                    x: 16
                    width: scroll.width - 32
                    spacing: 20
                    Item { implicitHeight: 0 }
                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        Label { text: "Generate Podcast"; font: Theme.headline; color: Theme.label }
                        RowLayout {
                            Label { text: "Duration:"; color: Theme.secondaryLabel; Layout.preferredWidth: 70 }
                            ComboBox {
                                objectName: "durationPicker"
                                Accessible.name: "Duration"
                                palette.button: Theme.controlBackground
                                palette.buttonText: Theme.label
                                palette.window: Theme.controlBackground
                                palette.text: Theme.label
                                model: sheet.viewModel ? sheet.viewModel.durations : []
                                displayText: sheet.viewModel ? sheet.viewModel.capitalized(currentValue ?? "") : ""
                                currentIndex: sheet.viewModel ? sheet.viewModel.durations.indexOf(sheet.viewModel.selectedDuration) : -1
                                delegate: ItemDelegate {
                                    required property string modelData
                                    width: ListView.view ? ListView.view.width : implicitWidth
                                    text: sheet.viewModel.capitalized(modelData)
                                }
                                onActivated: index => sheet.viewModel.selectedDuration = sheet.viewModel.durations[index]
                            }
                        }
                        RowLayout {
                            Label { text: "Style:"; color: Theme.secondaryLabel; Layout.preferredWidth: 70 }
                            ComboBox {
                                objectName: "stylePicker"
                                Accessible.name: "Style"
                                palette.button: Theme.controlBackground
                                palette.buttonText: Theme.label
                                palette.window: Theme.controlBackground
                                palette.text: Theme.label
                                implicitWidth: 170
                                model: sheet.viewModel ? sheet.viewModel.styles : []
                                displayText: sheet.viewModel ? sheet.viewModel.capitalized(currentValue ?? "") : ""
                                currentIndex: sheet.viewModel ? sheet.viewModel.styles.indexOf(sheet.viewModel.selectedStyle) : -1
                                delegate: ItemDelegate {
                                    required property string modelData
                                    width: ListView.view ? ListView.view.width : implicitWidth
                                    text: sheet.viewModel.capitalized(modelData)
                                }
                                onActivated: index => sheet.viewModel.selectedStyle = sheet.viewModel.styles[index]
                            }
                        }
                        AccentButton {
                            objectName: "generateButton"
                            Layout.fillWidth: true
                            readonly property bool generating: !!sheet.viewModel && sheet.viewModel.isGenerating
                            enabled: !!sheet.viewModel && !generating
                            busy: generating
                            symbol: "waveform"
                            text: generating ? "Generating..." : "Generate Podcast"
                            onClicked: sheet.viewModel.generate()
                        }
                    }
                    Rectangle {
                        visible: !!sheet.viewModel && sheet.viewModel.hasPodcasts
                        Layout.fillWidth: true
                        implicitHeight: 1
                        color: Theme.separator
                    }
                    ColumnLayout {
                        objectName: "podcastsSection"
                        visible: !!sheet.viewModel && sheet.viewModel.hasPodcasts
                        Layout.fillWidth: true
                        spacing: 8
                        Label {
                            text: sheet.viewModel ? sheet.viewModel.podcastsHeading : ""
                            font: Theme.headline
                            color: Theme.label
                        }
                        Repeater {
                            model: sheet.viewModel ? sheet.viewModel.podcasts : []
                            delegate: PodcastRow {
                                required property var modelData
                                required property int index
                                objectName: "detailPodcastRow_" + index
                                Layout.fillWidth: true
                                podcast: modelData
                                onPlay: sheet.viewModel.playPodcastAt(index)
                            }
                        }
                    }
                }
            }
        }
    }

    Dialog {
        id: confirm
        objectName: "deleteConfirm"
        anchors.centerIn: parent
        width: 320
        modal: true
        title: "Delete Episode?"
        palette.window: Theme.windowBackground
        palette.windowText: Theme.label
        palette.base: Theme.controlBackground
        palette.button: Theme.controlBackground
        visible: !!sheet.viewModel && sheet.viewModel.showingDeleteConfirm
        closePolicy: Popup.CloseOnEscape
        onClosed: if (sheet.viewModel) sheet.viewModel.showingDeleteConfirm = false

        Label {
            width: parent.width
            text: "This will also delete any generated podcasts."
            wrapMode: Text.WordWrap
            color: Theme.label
        }
        footer: DialogButtonBox {
            Button {
                objectName: "cancelDeleteButton"
                flat: true
                palette.buttonText: Theme.accentText
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "confirmDeleteButton"
                text: "Delete"
                flat: true
                palette.buttonText: Theme.red
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    confirm.close();
                    sheet.viewModel.confirmDelete();
                }
            }
        }
    }
}
