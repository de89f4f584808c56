import QtQuick
import Kelvora

// The bubble over the recording pill when the microphone has heard nothing for a while. It
// wraps within the window rather than cut its words.
HUDSurface {
    id: bubble
    property real maximumWidth: 200
    required property string titleText
    required property string hintText

    cornerRadius: 10
    outline: Theme.orange
    outlineOpacity: 0.3
    border.width: 1
    shadowBlur: 8
    shadowStrength: 0.15
    width: Math.min(maximumWidth, Math.max(title.implicitWidth, hint.implicitWidth) + 24)
    height: column.implicitHeight + 16

    Column {
        id: column
        x: 12
        y: 8
        width: bubble.width - 24
        spacing: 4

        Row {
            id: title
            spacing: 6
            HUDIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "mic.slash.fill"
                size: 11
                color: Theme.orange
            }
            PanelText {
                objectName: "silenceTitle"
                text: bubble.titleText
                size: 11
                weight: Font.DemiBold
            }
        }
        PanelText {
            id: hint
            objectName: "silenceHint"
            width: column.width
            text: bubble.hintText
            wrapMode: Text.WordWrap
            size: 10
            color: Theme.materialSecondaryLabel
        }
    }
}
