import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvora

// Stands where the library's content preview sheet goes until it lands: the item's title and
// the sheet's three ways out.
Rectangle {
    id: sheet

    property string title

    signal play()
    signal readInCalmMode()
    signal dismiss()

    implicitWidth: 480
    implicitHeight: column.implicitHeight + 48
    radius: 12
    color: Theme.textBackground

    // Clicks on the sheet stay on the sheet.
    MouseArea {
        anchors.fill: parent
    }
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16
        Label {
            objectName: "previewTitle"
            Layout.fillWidth: true
            text: sheet.title
            font: Theme.title3
            color: Theme.label
            elide: Text.ElideRight
        }
        RowLayout {
            spacing: 8
            Button {
                objectName: "previewListenButton"
                text: "Listen"
                onClicked: sheet.play()
            }
            Button {
                objectName: "previewReadButton"
                text: "Read in Calm Mode"
                onClicked: sheet.readInCalmMode()
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "previewCloseButton"
                text: "Close"
                onClicked: sheet.dismiss()
            }
        }
    }
}
