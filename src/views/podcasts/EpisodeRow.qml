import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// One episode's card: its header (a click opens the episode), the generating line while a
// podcast is made for it, and its podcasts. The texts come from the page's model.
Rectangle {
    id: row

    property string title
    property string sourcesText
    // Empty without a word count.
    property string wordsText
    property bool isGenerating: false
    // Maps of PodcastRow::toVariant.
    property var podcasts: []

    signal tap()
    signal playPodcast(string podcastId)
    Accessible.role: Accessible.ListItem
    Accessible.name: title
    Accessible.description: [sourcesText, wordsText].filter(part => part !== "").join(", ")

    implicitHeight: column.implicitHeight + 24
    radius: 8
    color: Theme.controlBackground
    // Light cards on a light page need an edge to read as cards.
    border.width: Theme.isDark ? 0 : 1
    border.color: Theme.separator

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        AbstractButton {
            objectName: "episodeHeader"
            Accessible.name: row.title
            Layout.fillWidth: true
            onClicked: row.tap()
            contentItem: RowLayout {
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Label {
                        objectName: "episodeTitle"
                        Layout.fillWidth: true
                        text: row.title
                        font: Theme.headline
                        color: Theme.label
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                    }
                    RowLayout {
                        spacing: 8
                        IconImage {
                            source: IconTable.source("doc.text")
                            sourceSize: Qt.size(12, 12)
                            color: Theme.secondaryLabel
                        }
                        Label {
                            objectName: "sourcesText"
                            text: row.sourcesText
                            font: Theme.caption
                            color: Theme.secondaryLabel
                        }
                        IconImage {
                            visible: row.wordsText !== ""
                            source: IconTable.source("text.word.spacing")
                            sourceSize: Qt.size(12, 12)
                            color: Theme.secondaryLabel
                        }
                        Label {
                            objectName: "wordsText"
                            visible: row.wordsText !== ""
                            text: row.wordsText
                            font: Theme.caption
                            color: Theme.secondaryLabel
                        }
                    }
                }
                IconImage {
                    source: IconTable.source("chevron.right")
                    sourceSize: Qt.size(14, 14)
                    color: Theme.secondaryLabel
                }
            }
            FocusRing {}
        }

        RowLayout {
            objectName: "generatingLine"
            visible: row.isGenerating
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            BusyIndicator {
                running: row.isGenerating
                Layout.preferredWidth: 22
                Layout.preferredHeight: 22
            }
            Label {
                text: "Generating podcast..."
                font: Theme.caption
                color: Theme.secondaryLabel
            }
        }

        Repeater {
            model: row.podcasts
            delegate: PodcastRow {
                required property var modelData
                required property int index
                objectName: "podcastRow_" + index
                Layout.fillWidth: true
                podcast: modelData
                onPlay: row.playPodcast(modelData.id)
            }
        }
    }
}
