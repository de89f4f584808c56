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
    Accessible.name: tip

    implicitWidth: 20
    implicitHeight: 20
    ToolTip.visible: hovered && tip !== ""
    ToolTip.text: tip
    contentItem: IconImage {
        source: IconTable.source(action.symbol)
        sourceSize: Qt.size(12, 12)
        color: action.tint
        opacity: action.enabled ? 1 : 0.4
    }
    background: null
    FocusRing {}
}
