import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Kelvora

// The round "xmark" button in a sheet's header.
AbstractButton {
    implicitWidth: 28
    implicitHeight: 28
    background: Rectangle { radius: 14; color: Theme.controlBackground }
    contentItem: Item {
        IconImage {
            anchors.centerIn: parent
            width: 14
            height: 14
            source: IconTable.source("xmark")
            color: Theme.secondaryLabel
        }
    }
}
