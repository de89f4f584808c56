import QtQuick
import QtQuick.Templates as T
import Kelvora

// A modal alert: a lifted card in the appearance's colours with its title, its content and its
// buttons, over a dimmed window.
T.Dialog {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding,
                            implicitHeaderWidth,
                            implicitFooterWidth)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding
                             + (implicitHeaderHeight > 0 ? implicitHeaderHeight + spacing : 0)
                             + (implicitFooterHeight > 0 ? implicitFooterHeight + spacing : 0))

    leftPadding: 20
    rightPadding: 20
    topPadding: 4
    bottomPadding: 4
    font: Theme.body

    background: Rectangle {
        radius: 10
        color: Theme.menuBackground
        border.width: 1
        border.color: Theme.controlBorder
    }

    header: T.Label {
        text: control.title
        visible: control.title !== ""
        elide: Text.ElideRight
        font: Theme.headline
        color: Theme.label
        leftPadding: 20
        rightPadding: 20
        topPadding: 18
        bottomPadding: 4
    }

    footer: DialogButtonBox {
        visible: count > 0
    }

    // The standard buttons an alert shows. They are made as it opens and let go as it closes: with a
    // screen reader listening, Qt 6.4 crashes when it destroys the buttons of an alert that was
    // built but never shown, which ended the program and every window holding such an alert.
    property int buttons: T.Dialog.NoButton
    onAboutToShow: standardButtons = buttons
    onClosed: standardButtons = T.Dialog.NoButton

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, Theme.isDark ? 0.5 : 0.3)
    }
    T.Overlay.modeless: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.12)
    }
}
