import QtQuick
import Kelvora

// What the reader shows while its text is fetched: a breathing circle, the message and the host.
Item {
    id: screen
    objectName: "loadingView"

    required property FocusReaderViewModel view

    // The keys wait here while the text is fetched, not with the text still hidden under it: a
    // screen reader says the message as the screen comes, and how to close.
    activeFocusOnTab: true
    // Said as its name and description alone: a label would drop the description. The name stays
    // the message the screen came with: a screen reader asks for it only when it gets round to
    // the screen, maybe after the message was replaced, which is then said by itself.
    Accessible.role: Accessible.Client
    Accessible.name: cameWith
    Accessible.description: hint.text
    property string cameWith
    Component.onCompleted: {
        cameWith = view.controller.loadingMessage
        forceActiveFocus()
    }

    // A replaced message is said once as it comes: a changed name of the control that has the
    // keys is not said.
    Connections {
        target: screen.view.controller
        function onLoadingMessageChanged() { replaced.say(screen.view.controller.loadingMessage) }
    }
    HiddenAnnouncement {
        id: replaced
        objectName: "loadingMessageSaid"
    }

    function tint(c, alpha) { return Qt.rgba(c.r, c.g, c.b, alpha) }

    Column {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -hint.height / 2
        spacing: 32

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            height: 120
            Rectangle {
                anchors.centerIn: parent
                width: 120; height: 120; radius: 60
                color: screen.tint(screen.view.textColor, 0.03)
            }
            Rectangle {
                anchors.centerIn: parent
                width: 80; height: 80; radius: 40
                color: screen.tint(screen.view.textColor, 0.05)
            }
            BreathingCircle {
                anchors.centerIn: parent
                width: 50; height: 50
                color: screen.tint(screen.view.textColor, 0.08)
            }
        }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            Text {
                objectName: "loadingMessage"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, screen.width - 80)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: screen.view.controller.loadingMessage
                textFormat: Text.PlainText
                Accessible.role: Accessible.Paragraph
                Accessible.name: text
                font.family: screen.view.fontFamily
                font.pixelSize: 18
                color: screen.tint(screen.view.textColor, 0.8)
            }
            Text {
                objectName: "loadingHost"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: screen.view.loadingHost !== ""
                text: screen.view.loadingHost
                textFormat: Text.PlainText
                Accessible.role: Accessible.Paragraph
                Accessible.name: text
                font: Theme.caption
                color: screen.view.secondaryTextColor
            }
        }
    }

    ReaderCloseHint {
        id: hint
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 30
        color: screen.view.secondaryTextColor
    }
}
