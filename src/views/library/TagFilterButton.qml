import QtQuick
import QtQuick.Controls
import Kelvora

// One chip of the tag filter: white on the accent colour while selected. A long tag shows its
// start, as in the rows' capsules. The chips are one radio group, with one Tab stop among them.
ChoiceButton {
    id: chip

    property string tag
    property bool isSelected
    // Its place in the row ("All" is 0), and whether Tab stops on it.
    property int chip: 0
    property bool isTabStop: false
    // A click gives the keyboard to any chip; Tab stops on the group's stop alone. Qt keeps the
    // control that has the keyboard in the Tab order: a chip clicked out of the choice leaves it
    // as the keyboard goes on.
    focusPolicy: isTabStop || activeFocus ? Qt.StrongFocus : Qt.ClickFocus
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
