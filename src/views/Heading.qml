import QtQuick
import Kelvora

// The title of a screen or of a part of one, which a screen reader lists among the headings.
// A plain text, not a Label: a Label sets its own role over the one given here.
Text {
    color: Theme.label
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
