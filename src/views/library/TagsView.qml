import QtQuick
import Kelvora

// A row's tags: the first three as capsules, then "+N" for the rest; nothing without tags.
Row {
    id: tagsView

    // The first three tags and the count text of the others.
    property var tags: []
    property string moreTags

    visible: tags.length > 0
    spacing: 4

    Repeater {
        model: tagsView.tags
        delegate: Rectangle {
            required property string modelData
            width: capsule.width + 12
            height: capsule.implicitHeight + 4
            radius: 4
            color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.1)
            Text {
                id: capsule
                anchors.centerIn: parent
                width: Math.min(implicitWidth, 160)
                elide: Text.ElideRight
                text: modelData
                textFormat: Text.PlainText
                font: Theme.caption2
                color: Theme.accentText
            }
        }
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        visible: tagsView.moreTags !== ""
        text: tagsView.moreTags
        font: Theme.caption2
        color: Theme.secondaryLabel
    }
}
