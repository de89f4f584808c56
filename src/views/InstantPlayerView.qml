import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvora

// The read-aloud bar: pause or resume, the beginning of the text, close. It shows only while
// something is generated, spoken or paused.
Rectangle {
    id: bar
    objectName: "instantPlayerView"

    required property InstantTTSService tts

    visible: model.isShown
    implicitHeight: row.implicitHeight + 24
    radius: 8
    color: Theme.controlBackground
    border.color: Theme.separator
    border.width: 1

    InstantPlayerViewModel {
        id: model
        objectName: "instantPlayerViewModel"
        tts: bar.tts
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 16

        ToolButton {
            objectName: "playPauseButton"
            Accessible.name: model.playPauseSymbol.startsWith("play") ? "Play" : "Pause"
            flat: true
            enabled: model.canTogglePause
            icon.source: IconTable.source(model.playPauseSymbol)
            icon.width: Theme.title2.pixelSize
            icon.height: Theme.title2.pixelSize
            icon.color: Theme.label
            onClicked: model.togglePause()
        }
        Label {
            objectName: "previewText"
            visible: model.previewText !== ""
            text: model.previewText
            maximumLineCount: 1
            elide: Text.ElideRight
            Layout.fillWidth: true
            font.pixelSize: Theme.caption.pixelSize
            color: Theme.secondaryLabel
        }
        Item {
            visible: model.previewText === ""
            Layout.fillWidth: true
        }
        ToolButton {
            objectName: "closeButton"
            Accessible.name: "Close"
            flat: true
            icon.source: IconTable.source("xmark.circle.fill")
            icon.color: Theme.secondaryLabel
            onClicked: model.close()
        }
    }
}
