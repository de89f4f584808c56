import QtQuick
import QtQuick.Controls
import Kelvora

// One chip of the tag filter: white on the accent colour while selected. A long tag shows its
// start, as in the rows' capsules.
ChoiceButton {
    id: chip

    property string tag
    property bool isSelected
    Accessible.name: tag
    checked: isSelected

    implicitWidth: Math.min(label.implicitWidth, 200) + 20
    implicitHeight: label.implicitHeight + 10

    background: Rectangle {
        radius: 12
        color: chip.isSelected ? Theme.accent : Qt.rgba(Theme.gray.r, Theme.gray.g, Theme.gray.b, 0.15)
    }
    contentItem: Text {
        id: label
        text: chip.tag
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: Theme.caption
        color: chip.isSelected ? "white" : Theme.label
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    FocusRing {}
}
