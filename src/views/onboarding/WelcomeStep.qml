import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvora

// The greeting, with the two keys the program is built around.
Item {
    objectName: "welcomeStep"
    // The page's title, which names the page for a screen reader.
    readonly property string title: header.title

    // A key cap beside what the key does. The caps of a column share one width, so that the
    // titles beside them line up.
    component ShortcutRow: RowLayout {
        id: shortcutRow
        readonly property real neededCapWidth: Math.max(56, capLabel.implicitWidth + 20)
        property real capWidth: shortcutRow.neededCapWidth
        property alias keys: capLabel.text
        property alias title: titleLabel.text
        property alias subtitle: subtitleLabel.text
        spacing: 16

        Rectangle {
            objectName: "keyCap"
            Layout.preferredWidth: shortcutRow.capWidth
            Layout.preferredHeight: 36
            radius: 8
            color: Theme.controlBackground
            border.color: Theme.separator
            Label {
                id: capLabel
                objectName: "keyCapLabel"
                anchors.centerIn: parent
                // A key's name in the fixed-pitch face, as keyboards print it.
                font.family: Theme.monospaced(13).family
                font.pixelSize: 13
                font.weight: Font.Medium
                color: Theme.label
            }
        }
        ColumnLayout {
            spacing: 2
            Label {
                id: titleLabel
                font.pixelSize: Theme.headline.pixelSize
                font.weight: Font.DemiBold
                color: Theme.label
            }
            Label {
                id: subtitleLabel
                font.pixelSize: Theme.caption.pixelSize
                color: Theme.secondaryLabel
            }
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 24

        StepHeader {
            id: header
            symbol: "waveform.circle.fill"
            symbolSize: 64
            titleFont: Theme.title
            title: qsTr("Welcome to Kelvora")
            subtitle: qsTr("Let's get you set up in 2 minutes.")
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            spacing: 16
            ShortcutRow {
                id: dictationKeys
                capWidth: Math.max(dictationKeys.neededCapWidth, actionKeys.neededCapWidth)
                keys: "Right Ctrl"
                title: qsTr("Dictation")
                subtitle: qsTr("Voice to text in any app")
            }
            ShortcutRow {
                id: actionKeys
                capWidth: dictationKeys.capWidth
                keys: "Super+E"
                title: qsTr("Quick Actions")
                subtitle: qsTr("Read aloud, focus mode, send to AI")
            }
        }
    }
}
