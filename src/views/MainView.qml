import QtQuick
import Kelvora

// The main window's content. It shows the program's name until the window's pages arrive.
Item {
    id: view
    objectName: "mainView"

    required property QtObject auth
    required property QtObject settings

    Text {
        objectName: "programName"
        anchors.centerIn: parent
        text: "Kelvora"
        font: Theme.title
        color: Theme.label
    }
}
