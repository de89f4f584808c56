import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// One generated podcast: whether it can be played, its hosts and length, and at its end a play
// button, a spinner while it is made, or its status.
Rectangle {
    id: row

    // A map of PodcastRow::toVariant.
    property var podcast: ({})

    signal play()
    Accessible.role: Accessible.ListItem
    Accessible.name: [podcast.hostsText ?? "", podcast.lengthText ?? "", podcast.statusText ?? ""].filter(part => part !== "").join(", ")

    implicitHeight: content.implicitHeight + 8
    radius: 6
    color: Qt.rgba(Theme.controlBackground.r, Theme.controlBackground.g, Theme.controlBackground.b, 0.5)
    border.width: 1
    border.color: Theme.separator

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 4
        anchors.bottomMargin: 4

        IconImage {
            objectName: "podcastIcon"
            source: IconTable.source(!!row.podcast.isPlayable ? "waveform" : "clock")
            sourceSize: Qt.size(16, 16)
            color: !!row.podcast.isPlayable ? Theme.accent : Theme.secondaryLabel
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "hostsText"
                Layout.fillWidth: true
                text: row.podcast.hostsText ?? ""
                font.pixelSize: Theme.caption.pixelSize
                font.weight: Font.Medium
                color: Theme.label
                elide: Text.ElideRight
            }
            Label {
                objectName: "lengthText"
                visible: !!row.podcast.hasLength
                text: row.podcast.lengthText ?? ""
                font: Theme.caption2
                color: Theme.secondaryLabel
            }
        }
        ToolButton {
            objectName: "playButton"
            Accessible.name: row.podcast.playName ?? "Play"
            visible: row.podcast.endElement === "play"
            icon.source: IconTable.source("play.circle.fill")
            icon.color: Theme.accent
            icon.width: 22
            icon.height: 22
            onClicked: row.play()
        }
        BusyIndicator {
            objectName: "processingSpinner"
            visible: row.podcast.endElement === "spinner"
            running: visible
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
        }
        Label {
            objectName: "statusText"
            visible: row.podcast.endElement === "status"
            text: row.podcast.statusText ?? ""
            font: Theme.caption2
            color: Theme.secondaryLabel
        }
    }
}
