import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Kelvora

// A borderless symbol button of a page's header, with its tooltip.
AbstractButton {
    id: button

    property string symbol
    property string tip
    Accessible.name: tip

    implicitWidth: 24
    implicitHeight: 24
    opacity: enabled ? 1 : 0.4
    ToolTip.text: tip
    ToolTip.visible: hovered && tip !== ""
    ToolTip.delay: 500
    contentItem: IconImage {
        sourceSize: Qt.size(16, 16)
        source: IconTable.source(button.symbol)
        color: Theme.label
    }
    FocusRing {}
}
