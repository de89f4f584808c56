import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvora

// A titled settings row with its summary and a "Change" button; only the button reacts.
Item {
    id: row
    property string title
    property string subtitle
    signal action()

    implicitWidth: layout.implicitWidth + 32
    implicitHeight: layout.implicitHeight + 24

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            Label {
                text: row.title
                font.pixelSize: 14
                font.weight: Font.Medium
                color: Theme.label
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Label {
                objectName: "rowSubtitle"
                text: row.subtitle
                font.pixelSize: 13
                color: Theme.secondaryLabel
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        SettingsChangeButtonStyle {
            objectName: "changeButton"
            text: qsTr("Change")
            // Every row has its "Change": a screen reader tells them apart by the row's title,
            // and says what is set now, as the row shows it.
            Accessible.name: text + " " + row.title
            Accessible.description: row.subtitle
            onClicked: row.action()
        }
    }
}
