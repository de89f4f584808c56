import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Kelvora

// A round button in a sheet's header: a symbol on the control background.
AbstractButton {
    id: button
    property string symbol
    property color symbolColor: Theme.label
    // Named by its tooltip, which says what it does.
    Accessible.name: ToolTip.text

    implicitWidth: 28
    implicitHeight: 28
    background: Rectangle { radius: 14; color: Theme.controlBackground }
    contentItem: Item {
        IconImage {
            anchors.centerIn: parent
            width: 14
            height: 14
            source: IconTable.source(button.symbol)
            color: button.symbolColor
        }
    }
    FocusRing {}
}
