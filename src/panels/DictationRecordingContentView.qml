import QtQuick
import Kelvora

// The recording controls: Cancel, the waveform and Done or Send.
Row {
    id: content
    property real level: 0
    property string completeLabel: "Done"
    signal cancel()
    signal complete()

    spacing: 8

    LabeledHoverButton {
        objectName: "cancelButton"
        anchors.verticalCenter: parent.verticalCenter
        icon: "xmark"
        label: "Cancel"
        size: 20
        iconSize: 9
        onClicked: content.cancel()
    }
    AudioWaveformView {
        objectName: "waveform"
        anchors.verticalCenter: parent.verticalCenter
        level: content.level
    }
    CompleteButton {
        objectName: "completeButton"
        anchors.verticalCenter: parent.verticalCenter
        label: content.completeLabel
        onClicked: content.complete()
    }
}
