import QtQuick
import Kelvora

// Text on a floating panel: plain text, antialiased in grey (sub-pixel fringes show on a
// surface laid over whatever the desktop has below).
Text {
    property int size: 13
    property int weight: Font.Normal
    property bool italic: false

    textFormat: Text.PlainText
    font: Theme.panelFont(size, weight, italic)
    color: Theme.materialLabel
}
