import QtQuick
import Kelvora

// A row of equal segments in a groove, the chosen one filled with the accent. It reports a
// choice only when the user clicks a segment (`activated`); the owner moves `currentIndex`.
// Each segment is a button named `segmentNamePrefix` + its key, checked while chosen. A screen
// reader hears the segments as a group of radio buttons named `name`, the text shown beside it.
Rectangle {
    id: control
    property string name
    Accessible.role: Accessible.Grouping
    Accessible.name: name

    property var titles: []
    // The names the segments go by; the titles unless given.
    property var keys: titles
    property string segmentNamePrefix: "segment_"
    property int currentIndex: -1
    property font font: Theme.subheadline
    signal activated(int index)

    // Every segment is as wide as the widest title needs, or shares out a wider frame evenly.
    readonly property real widestSegment: {
        let widest = 0;
        for (let i = 0; i < segments.count; ++i) {
            const segment = segments.itemAt(i);
            if (segment)
                widest = Math.max(widest, segment.naturalWidth);
        }
        return widest;
    }
    readonly property real segmentWidth: segments.count > 0
        ? (width - row.anchors.margins * 2 - row.spacing * (segments.count - 1)) / segments.count : 0

    implicitWidth: widestSegment * segments.count + row.spacing * Math.max(0, segments.count - 1) + row.anchors.margins * 2
    implicitHeight: 26
    radius: 7
    color: Theme.controlTrack
    border.width: 1
    border.color: Theme.controlBorder
    opacity: enabled ? 1 : Theme.disabledOpacity

    Row {
        id: row
        anchors.fill: parent
        anchors.margins: 2
        spacing: 2
        Repeater {
            id: segments
            model: control.titles
            delegate: ChoiceButton {
                id: segment
                required property string modelData
                required property int index
                readonly property real naturalWidth: label.implicitWidth + 24
                objectName: control.segmentNamePrefix + control.keys[index]
                Accessible.name: modelData
                width: control.segmentWidth
                height: row.height
                checked: control.currentIndex === index
                hoverEnabled: true
                focusPolicy: Qt.TabFocus
                onClicked: control.activated(index)
                background: Rectangle {
                    radius: 5
                    color: segment.checked ? Theme.prominentFill
                         : segment.down ? Theme.selectedRow
                         : segment.hovered ? Theme.hoveredRow : "transparent"
                }
                contentItem: Text {
                    id: label
                    text: segment.modelData
                    font: control.font
                    color: segment.checked ? "white" : Theme.label
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                FocusRing {}
            }
        }
    }
}
