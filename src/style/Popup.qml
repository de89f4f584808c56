import QtQuick
import QtQuick.Templates as T
import Kelvora

// A pop-up card in the appearance's colours; a modal one dims the window below it.
T.Popup {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    padding: 12

    // What a screen reader calls the pop-up, and what it says of it after the name: it speaks for
    // the item the pop-up draws in, which QML reaches only as the content's parent.
    property string accessibleName: ""
    property string accessibleDescription: ""
    onAccessibleNameChanged: control.nameItem()
    onAccessibleDescriptionChanged: control.nameItem()
    onContentItemChanged: control.nameItem()
    function nameItem() {
        const item = control.contentItem ? control.contentItem.parent : null;
        if (item && "title" in item)
            item.title = control.accessibleName;
        if (item && control.accessibleDescription !== "")
            item.Accessible.description = control.accessibleDescription;
    }

    background: Rectangle {
        radius: 10
        color: Theme.menuBackground
        border.width: 1
        border.color: Theme.controlBorder
    }

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, Theme.isDark ? 0.5 : 0.3)
    }
    T.Overlay.modeless: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.12)
    }
}
