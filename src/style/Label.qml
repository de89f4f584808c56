import QtQuick
import QtQuick.Templates as T
import Kelvora

// Text in the label colour of the appearance, unless a view names its own.
T.Label {
    id: control

    color: Theme.label
    linkColor: Theme.accentText

    // A screen reader reads it as a paragraph of text, by the name a view gives it or else its
    // text. Qt says a label of its own takes the keyboard, which it never does, whatever the
    // view asks: that one stays out of the tree.
    Accessible.ignored: true
    Item {
        anchors.fill: parent
        Accessible.role: Accessible.Paragraph
        Accessible.name: control.Accessible.name || control.text
    }
}
