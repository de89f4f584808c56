import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Kelvora

// A small symbol button of a list row's action group, with its help text as a tooltip.
AbstractButton {
    id: action

    property string symbol
    property color tint: Theme.secondaryLabel
    property string tip
    // What the button acts on, said after its help text: the same button on many rows names its row.
    property string subject
    // Drawn as unusable while what it started runs, yet keeping the keyboard until it ends.
    property bool busy: false
    Accessible.name: subject !== "" ? tip + ", " + subject : tip

    implicitWidth: 20
    implicitHeight: 20
    ToolTip.visible: hovered && tip !== ""
    ToolTip.text: tip
    contentItem: IconImage {
        source: IconTable.source(action.symbol)
        sourceSize: Qt.size(12, 12)
        color: action.tint
        opacity: action.enabled && !action.busy ? 1 : 0.4
    }
    background: null
    FocusRing {}
}
