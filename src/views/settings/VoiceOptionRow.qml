import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// One voice of the list: a click anywhere but on its preview button chooses it. A button, so
// that the keyboard's ring shows after Tab and never after a click.
ChoiceButton {
    id: row

    required property var voice
    property bool isSelected
    property bool isPlaying
    // Whether the row and its preview button are stops of the Tab order: in a list, only the
    // row the keyboard is on is.
    property bool tabStop: true
    signal select()
    signal preview()

    objectName: "voiceOption_" + voice.id
    Accessible.name: voice.name
    Accessible.description: voice.description
    checked: isSelected
    focusPolicy: tabStop ? Qt.StrongFocus : Qt.ClickFocus
    implicitHeight: layout.implicitHeight + 28
    leftPadding: 16
    rightPadding: 16
    onClicked: row.select()
    background: Rectangle {
        radius: 12
        color: row.isSelected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.08) : Theme.controlBackground
        border.width: 2
        border.color: row.isSelected ? Theme.accent : "transparent"
    }
    FocusRing {}

    contentItem: RowLayout {
        id: layout
        spacing: 14

        Rectangle {
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            radius: 22
            color: row.isSelected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.15)
                                  : Qt.rgba(Theme.gray.r, Theme.gray.g, Theme.gray.b, 0.1)
            Text {
                anchors.centerIn: parent
                text: row.voice.initial
                font.pixelSize: 18
                font.weight: Font.DemiBold
                color: row.isSelected ? Theme.accentText : Theme.label
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            RowLayout {
                spacing: 8
                Text {
                    text: row.voice.name
                    font.pixelSize: 15
                    font.weight: Font.Medium
                    color: Theme.label
                }
                Rectangle {
                    implicitWidth: gender.implicitWidth + 12
                    implicitHeight: gender.implicitHeight + 4
                    radius: 4
                    color: Qt.rgba(Theme.gray.r, Theme.gray.g, Theme.gray.b, 0.1)
                    Text {
                        id: gender
                        anchors.centerIn: parent
                        text: row.voice.gender
                        font.pixelSize: 11
                        color: Theme.label
                    }
                }
            }
            Text {
                Layout.fillWidth: true
                text: row.voice.description
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: Theme.secondaryLabel
            }
        }
        AbstractButton {
            objectName: "previewButton"
            // The list has one per voice: the name says whose.
            Accessible.name: (row.isPlaying ? "Stop preview " : "Preview voice ") + row.voice.name
            focusPolicy: row.tabStop ? Qt.StrongFocus : Qt.ClickFocus
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            ToolTip.visible: hovered
            ToolTip.text: row.isPlaying ? "Stop preview" : "Preview voice"
            background: Rectangle {
                radius: 18
                color: row.isPlaying ? Theme.accent : Qt.rgba(Theme.gray.r, Theme.gray.g, Theme.gray.b, 0.1)
            }
            contentItem: Item {
                Rectangle {
                    objectName: "stopSquare"
                    visible: row.isPlaying
                    anchors.centerIn: parent
                    width: 12
                    height: 12
                    radius: 2
                    color: "white"
                }
                IconImage {
                    visible: !row.isPlaying
                    anchors.centerIn: parent
                    anchors.horizontalCenterOffset: 1
                    source: IconTable.source("play.fill")
                    sourceSize: Qt.size(12, 12)
                    color: Theme.label
                }
            }
            onClicked: row.preview()
            FocusRing {}
        }
        IconImage {
            objectName: "selectedMark"
            visible: row.isSelected
            source: IconTable.source("checkmark.circle.fill")
            sourceSize: Qt.size(22, 22)
            color: Theme.accent
        }
    }
}
