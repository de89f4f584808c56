import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The bell's popover: there are no notifications, only a way to celebrate that.
Popup {
    id: popover
    objectName: "notificationsPopover"
    accessibleName: "Notifications"

    required property AppLayoutModel model
    // Space on the bell opened it: the keyboard lands on its button with the ring on it.
    property bool openedByKeyboard: false

    visible: model.showNotifications
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
    // Escape reaches a popup only while it holds the focus.
    focus: true
    padding: 24
    width: 240
    // Under a bell at the window's edge it moves inwards rather than leaving the window.
    margins: 8

    background: Rectangle {
        radius: 10
        color: Theme.controlBackground
        border.width: 1
        border.color: Theme.separator
    }
    onClosed: model.closeNotifications()
    onOpened: celebrate.forceActiveFocus(openedByKeyboard ? Qt.TabFocusReason : Qt.OtherFocusReason)

    contentItem: ColumnLayout {
        spacing: 16

        IconImage {
            Layout.alignment: Qt.AlignHCenter
            sourceSize: Qt.size(32, 32)
            source: IconTable.source("bell.slash")
            color: Theme.secondaryLabel
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "You have no notifications"
            font: Theme.subheadline
            color: Theme.secondaryLabel
        }
        AbstractButton {
            id: celebrate
            objectName: "celebrateButton"
            Accessible.name: "Celebrate zero notifications"
            // The popover's message stands above the button, in no name: said with it, as the
            // keyboard lands here when the popover opens.
            Accessible.description: "You have no notifications"
            Layout.alignment: Qt.AlignHCenter
            // Room between the words and the focus ring round them.
            leftPadding: 8
            rightPadding: 8
            topPadding: 4
            bottomPadding: 4
            contentItem: Label {
                text: "Celebrate zero notifications"
                font: Theme.subheadline
                color: Theme.accentText
            }
            onClicked: popover.model.celebrate()
            FocusRing {}
        }
    }
}
