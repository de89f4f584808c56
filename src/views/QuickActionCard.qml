import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// A large shortcut card of the Home page: a tinted symbol, a title with an optional key badge,
// a subtitle and a chevron.
AbstractButton {
    id: card

    property string symbol
    property string title
    property string subtitle
    property string shortcut
    property bool hasShortcut: shortcut !== ""
    property color accentColor: Theme.blue
    Accessible.name: title
Accessible.description: subtitle

    hoverEnabled: true
    implicitWidth: 280
    padding: 16

    background: Rectangle {
        radius: 12
        color: Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, card.hovered ? 0.03 : 0.02)
        border.width: 1
        border.color: Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.08)
    }

    contentItem: RowLayout {
        spacing: 16

        Rectangle {
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            radius: 10
            color: Qt.rgba(card.accentColor.r, card.accentColor.g, card.accentColor.b, 0.1)
            IconImage {
                anchors.centerIn: parent
                source: IconTable.source(card.symbol)
                sourceSize: Qt.size(20, 20)
                color: card.accentColor
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            RowLayout {
                spacing: 8
                Text {
                    text: card.title
                    font.pixelSize: 15
                    font.weight: Font.Medium
                    color: Theme.label
                }
                Label {
                    objectName: "shortcutBadge"
                    visible: card.hasShortcut
                    text: card.shortcut
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: Theme.secondaryLabel
                    leftPadding: 6
                    rightPadding: 6
                    topPadding: 2
                    bottomPadding: 2
                    background: Rectangle {
                        radius: 4
                        color: Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.05)
                    }
                }
            }
            Text {
                text: card.subtitle
                font.pixelSize: 13
                color: Theme.secondaryLabel
            }
        }
        IconImage {
            source: IconTable.source("chevron.right")
            sourceSize: Qt.size(12, 12)
            color: Theme.secondaryLabel
            opacity: 0.5
        }
    }
    FocusRing {}
}
