import QtQuick
import QtQuick.Controls.impl
import Kelvora

// A symbol of the icon table, drawn in one colour at `size`.
IconImage {
    property string symbol
    property int size: 12

    width: size
    height: size
    sourceSize: Qt.size(size, size)
    source: symbol === "" ? "" : IconTable.source(symbol)
    color: Theme.materialLabel
}
