import QtQuick
import QtQuick.Templates as T
import Kelvora

// A modal alert: a lifted card in the appearance's colours with its title, its content and its
// buttons, over a dimmed window. It opens with the keyboard on its default button, ringed, so
// that Return presses it and Escape cancels; a screen reader hears it named by its title, with
// the texts of its content as its description.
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
    onAboutToShow: {
        standardButtons = buttons;
        describe();
        keepOpener();
    }
    onOpened: {
        const button = defaultButton();
        if (button) {
            // Reopened, the alert gives the focus back to the button it last had, from no key:
            // the ring shows all the same, as it did the first time.
            button.forceActiveFocus(Qt.TabFocusReason);
            button.focusReason = Qt.TabFocusReason;
        }
    }
    onClosed: {
        standardButtons = T.Dialog.NoButton;
        giveBackKeyboard();
    }

    // What had the keyboard as the alert opened (the button that asked, most often), and how it
    // came there. Closed, the alert gives it back: Qt hands the focus to the window's content,
    // where a screen reader says nothing and Tab starts over from the top.
    property Item opener: null
    property int openerReason: Qt.OtherFocusReason
    function keepOpener() {
        const focused = control.parent ? control.parent.Window.activeFocusItem : null;
        control.opener = focused && !control.holds(focused) ? focused : null;
        control.openerReason = control.opener && control.opener.focusReason !== undefined
                ? control.opener.focusReason : Qt.OtherFocusReason;
    }
    function giveBackKeyboard() {
        const opener = control.opener;
        control.opener = null;
        // What the alert's answer did may have taken the opener away.
        if (!opener || !opener.visible || !opener.enabled)
            return;
        opener.forceActiveFocus(control.openerReason);
        if (opener.focusReason !== undefined)
            opener.focusReason = control.openerReason;
    }
    function holds(item) {
        const frame = control.contentItem ? control.contentItem.parent : null;
        for (let at = item; at; at = at.parent) {
            if (at === frame)
                return true;
        }
        return false;
    }

    // Escape reaches only a popup that has the focus.
    focus: true

    // A screen reader speaks for the item the alert draws in, which QML reaches only as the
    // content's parent: named by the title, described by what the content says.
    function describe() {
        const item = control.contentItem ? control.contentItem.parent : null;
        if (!item)
            return;
        if ("title" in item)
            item.title = control.title;
        item.Accessible.description = textsIn(control.contentItem).join("\n");
    }

    // The first button that neither cancels nor destroys, else the one that cancels, so that no
    // stray key press destroys anything.
    function defaultButton() {
        const box = control.footer;
        let cancel = null;
        for (let i = 0; box && i < box.count; ++i) {
            const button = box.itemAt(i);
            const role = button.DialogButtonBox.buttonRole;
            if (role === DialogButtonBox.AcceptRole || role === DialogButtonBox.YesRole
                    || role === DialogButtonBox.ApplyRole)
                return button;
            if (!cancel && (role === DialogButtonBox.RejectRole || role === DialogButtonBox.NoRole))
                cancel = button;
        }
        return cancel;
    }
    function textsIn(item) {
        if (!item)
            return [];
        let texts = typeof item.text === "string" && item.lineCount !== undefined && item.text !== ""
                ? [item.text] : [];
        for (let i = 0; i < item.children.length; ++i)
            texts = texts.concat(textsIn(item.children[i]));
        return texts;
    }

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, Theme.isDark ? 0.5 : 0.3)
    }
    T.Overlay.modeless: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.12)
    }
}
