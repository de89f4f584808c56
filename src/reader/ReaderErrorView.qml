import QtQuick
import QtQuick.Controls.impl
import Kelvora

// What the reader shows when its text could not be fetched: an icon and the message as given.
Item {
    id: screen
    objectName: "errorView"

    required property FocusReaderViewModel view
    property string message

    // The keys come here as the screen shows, from the loading screen or the window's opening: a
    // screen reader says the message and how to close.
    activeFocusOnTab: true
    // Said as its name and description alone: a label would drop the description.
    Accessible.role: Accessible.Client
    Accessible.name: message
    Accessible.description: hint.text
    Component.onCompleted: forceActiveFocus()

    Column {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -hint.height / 2
        width: parent.width
        spacing: 20

        IconImage {
            objectName: "errorIcon"
            Accessible.ignored: true
            anchors.horizontalCenter: parent.horizontalCenter
            source: IconTable.source("doc.text.magnifyingglass")
            sourceSize: Qt.size(48, 48)
            color: screen.view.secondaryTextColor
            opacity: 0.5
        }
        Text {
            objectName: "errorMessage"
            x: 40
            width: parent.width - 80
            // A message longer than the window ends in an ellipsis above the hint.
            height: Math.min(implicitHeight, Math.max(0, screen.height - 260))
            elide: Text.ElideRight
            visible: screen.message !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            text: screen.message
            textFormat: Text.PlainText
            Accessible.role: Accessible.Paragraph
            Accessible.name: text
            font.family: screen.view.fontFamily
            font.pixelSize: 16
            color: screen.view.secondaryTextColor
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
