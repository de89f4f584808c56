import QtQuick
import QtQuick.Templates as T
import Kelvora

// Text in the label colour of the appearance, unless a view names its own.
T.Label {
    color: Theme.label
    linkColor: Theme.accent
}
