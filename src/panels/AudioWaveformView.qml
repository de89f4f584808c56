import QtQuick
import Kelvora

// Nine bars that follow the microphone level. The delegates are made once; each level only
// moves their heights, which ease over 80 ms.
Row {
    id: waveform
    property real level: 0
    property int barCount: 9

    width: 50
    height: 16
    spacing: 2
    leftPadding: (width - (barCount * 2.5 + (barCount - 1) * spacing)) / 2

    Repeater {
        model: waveform.barCount
        Rectangle {
            objectName: "waveformBar" + index
            required property int index
            anchors.verticalCenter: parent.verticalCenter
            width: 2.5
            height: WaveformBar.height(index, waveform.level)
            radius: 1
            color: Qt.rgba(Theme.materialPrimary.r, Theme.materialPrimary.g, Theme.materialPrimary.b, 0.5)
            Behavior on height { NumberAnimation { duration: 80; easing.type: Easing.OutQuad } }
        }
    }
}
