import QtQuick
import QtQuick.Controls.impl
import QtQuick.Templates as T
import Kelvora

// A pop-up menu in the appearance's colours, lifted above its window by an outline.
T.Menu {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    margins: 0
    padding: 4
    overlap: 1
    font: Theme.body

    delegate: MenuItem {}

    // A screen reader names the menu by its title without the "&" of an access key, or, for a
    // menu without one, as the actions it offers. It speaks for the item the menu draws in,
    // which QML reaches only as the content's parent.
    readonly property string accessibleName: title !== "" ? title.replace(/&(.)/g, "$1") : "Actions"
    onAccessibleNameChanged: control.nameItem()
    onContentItemChanged: control.nameItem()
    function nameItem() {
        const item = control.contentItem ? control.contentItem.parent : null;
        if (item && "title" in item)
            item.title = control.accessibleName;
    }

    contentItem: ListView {
        implicitHeight: contentHeight
        model: control.contentModel
        interactive: Window.window
                     ? contentHeight + control.topPadding + control.bottomPadding > Window.window.height
                     : false
        clip: true
        currentIndex: control.currentIndex
    }

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 32
        radius: 6
        color: Theme.menuBackground
        border.width: 1
        border.color: Theme.controlBorder
    }
}
