import QtQuick
import QtQuick.Controls
import Kelvora

// A page of the window whose screen is still to come: its name, centred.
Item {
    id: page
    property string title

    Label {
        anchors.centerIn: parent
        text: page.title
        font: Theme.title
        color: Theme.secondaryLabel
    }
}
