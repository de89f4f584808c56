import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The Podcasts page: header, the beta banner, then the loading, error, list or empty state. The
// create controls are shown disabled while the feature is being built.
Item {
    id: page
    objectName: "podcastsPage"

    property alias contentStore: model.store
    property alias api: model.api
    property alias audioPlayer: model.audioPlayer
    readonly property alias viewModel: model

    EpisodesViewModel {
        id: model
        objectName: "episodesViewModel"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            Label {
                text: "Podcasts"
                font: Theme.headline
                color: Theme.label
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                objectName: "createMenuButton"
                enabled: false
                display: AbstractButton.IconOnly
                text: "Create"
                icon.source: IconTable.source("plus")
                icon.width: 16
                icon.height: 16
                onClicked: createMenu.open()

                Menu {
                    id: createMenu
                    y: parent.height
                    MenuItem {
                        objectName: "createEpisodeItem"
                        text: "Create Episode"
                        icon.source: IconTable.source("plus")
                        onTriggered: model.createEpisodeTapped()
                    }
                    MenuSeparator {}
                    MenuItem {
                        objectName: "refreshItem"
                        text: "Refresh"
                        icon.source: IconTable.source("arrow.clockwise")
                        onTriggered: model.requestRefresh()
                    }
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
                anchors.centerIn: parent
                width: parent.width - 32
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
                        text: model.betaNotice
                        font: Theme.headline
                        color: Theme.orange
                    }
                    Label {
                        text: "BETA"
                        font.pixelSize: Theme.caption2.pixelSize
                        font.bold: true
                        color: Theme.orange
                        leftPadding: 6
                        rightPadding: 6
                        topPadding: 2
                        bottomPadding: 2
                        background: Rectangle {
                            radius: 4
                            color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.2)
                        }
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: "Podcasts are currently being built out. The feature partially works but is in very active development."
                    font: Theme.caption
                    color: Theme.secondaryLabel
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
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
                        text: model.supportEmail
                        font: Theme.caption2
                        color: Theme.accentText
                    }
                }
            }
        }

        Loader {
            objectName: "stateArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: {
                switch (model.stateArea) {
                case EpisodesViewModel.Loading: return loadingState;
                case EpisodesViewModel.Error: return errorState;
                case EpisodesViewModel.List: return listState;
                default: return emptyState;
                }
            }
        }
    }

    Component {
        id: loadingState
        Item {
            objectName: "loadingState"
            ColumnLayout {
                anchors.centerIn: parent
                BusyIndicator { Layout.alignment: Qt.AlignHCenter; running: true }
                Label { Layout.alignment: Qt.AlignHCenter; text: "Loading..."; color: Theme.secondaryLabel }
            }
        }
    }

    Component {
        id: errorState
        Item {
            objectName: "errorState"
            ColumnLayout {
                anchors.centerIn: parent
                width: parent.width - 32
                spacing: 12
                IconImage {
                    Layout.alignment: Qt.AlignHCenter
                    source: IconTable.source("exclamationmark.triangle")
                    sourceSize: Qt.size(34, 34)
                    color: Theme.orange
                }
                Label {
                    objectName: "errorText"
                    Layout.fillWidth: true
                    text: model.errorMessage
                    font: Theme.caption
                    color: Theme.secondaryLabel
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                }
                Button {
                    objectName: "retryButton"
                    Layout.alignment: Qt.AlignHCenter
                    text: "Retry"
                    onClicked: model.requestRefresh()
                }
            }
        }
    }

    Component {
        id: listState
        RowList {
            id: list
            objectName: "episodeList"
            onActivated: index => page.viewModel.selectEpisode(index)
            clip: true
            spacing: 12
            topMargin: 16
            bottomMargin: 16
            // A row asks for the next page when it comes on screen, not before.
            cacheBuffer: 0
            model: page.viewModel.episodes
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
            delegate: EpisodeRow {
                required property int index
                required property var model
                objectName: "episodeRow_" + index
                x: 16
                width: list.width - 32
                title: model.title
                sourcesText: model.sourcesText
                wordsText: model.wordsText
                isGenerating: model.isGenerating
                podcasts: model.podcasts
                onTap: page.viewModel.selectEpisode(index)
                onPlayPodcast: podcastId => page.viewModel.playPodcastWithId(podcastId)
                Component.onCompleted: page.viewModel.loadMoreIfNeeded(index)
            }
            footer: Item {
                width: list.width
                height: page.viewModel.isLoadingMoreEpisodes ? 40 : 0
                visible: page.viewModel.isLoadingMoreEpisodes
                RowLayout {
                    objectName: "loadingMore"
                    anchors.centerIn: parent
                    BusyIndicator { running: parent.visible; Layout.preferredWidth: 24; Layout.preferredHeight: 24 }
                    Label { text: "Loading more..."; font: Theme.caption; color: Theme.secondaryLabel }
                }
            }
        }
    }

    Component {
        id: emptyState
        Item {
            objectName: "emptyState"
            ColumnLayout {
                anchors.centerIn: parent
                spacing: 12
                IconImage {
                    Layout.alignment: Qt.AlignHCenter
                    source: IconTable.source("mic.badge.plus")
                    sourceSize: Qt.size(48, 48)
                    color: Theme.secondaryLabel
                    opacity: 0.5
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "No podcasts yet"
                    font: Theme.headline
                    color: Theme.secondaryLabel
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Create AI podcasts from your saved articles"
                    font: Theme.caption
                    color: Theme.secondaryLabel
                    opacity: 0.7
                }
                AccentButton {
                    objectName: "emptyCreateButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 8
                    enabled: false
                    text: "Create Episode"
                    onClicked: model.showingCreateSheet = true
                }
            }
        }
    }

    SheetHost {
        objectName: "createEpisodeSheetHost"
        isPresented: model.showingCreateSheet
        parentWindow: page.Window.window
        title: "Create Episode"
        sheet: Component { CreateEpisodeSheet { viewModel: model.makeCreateSheet() } }
        onDismissed: model.showingCreateSheet = false
    }
    SheetHost {
        objectName: "episodeDetailSheetHost"
        isPresented: model.showingDetailSheet
        parentWindow: page.Window.window
        title: "Episode"
        sheet: Component { EpisodeDetailSheet { viewModel: model.makeDetailSheet() } }
        onDismissed: model.dismissDetailSheet()
    }
}
