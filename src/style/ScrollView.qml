import QtQuick
import QtQuick.Templates as T

// Tab onto a control below the fold (or above it) scrolls it into view, as a keyboard user
// expects of every scrolling page and sheet; a click does not scroll what it was made on.
T.ScrollView {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    ScrollBar.vertical: ScrollBar {
        parent: control
        x: control.mirrored ? 0 : control.width - width
        y: control.topPadding
        height: control.availableHeight
        active: control.ScrollBar.horizontal.active
    }

    ScrollBar.horizontal: ScrollBar {
        parent: control
        x: control.leftPadding
        y: control.height - height
        width: control.availableWidth
        active: control.ScrollBar.vertical.active
    }

    // Scrolls the text as a reading key asks (Up, Down, Page Up, Page Down, Home, End) and
    // tells whether it was one; for a view whose text a keyboard user reads without a cursor.
    function scrollForKey(key) {
        const flickable = control.contentItem;
        const line = 40;
        const page = Math.max(line, flickable.height - line);
        const steps = {
            [Qt.Key_Up]: -line, [Qt.Key_Down]: line, [Qt.Key_PageUp]: -page, [Qt.Key_PageDown]: page,
            [Qt.Key_Home]: -flickable.contentHeight, [Qt.Key_End]: flickable.contentHeight
        };
        if (!(key in steps))
            return false;
        const largest = Math.max(0, flickable.contentHeight - flickable.height);
        flickable.contentY = Math.max(0, Math.min(largest, flickable.contentY + steps[key]));
        return true;
    }

    function revealFocus() {
        const item = control.Window.activeFocusItem;
        const flickable = control.contentItem;
        if (!item || !flickable || !flickable.contentItem || item.focusReason === Qt.MouseFocusReason)
            return;
        let inside = false;
        for (let above = item.parent; above && !inside; above = above.parent)
            inside = above === flickable.contentItem;
        if (!inside)
            return;
        const margin = 8;
        const rect = item.mapToItem(flickable.contentItem, 0, 0, item.width, item.height);
        const top = flickable.contentY;
        const bottom = top + flickable.height;
        let wanted = top;
        if (rect.height + 2 * margin > flickable.height || rect.y - margin < top)
            wanted = rect.y - margin;
        else if (rect.y + rect.height + margin > bottom)
            wanted = rect.y + rect.height + margin - flickable.height;
        // A list's content may start above zero (originY), and its margins scroll too.
        const first = flickable.originY - flickable.topMargin;
        const last = Math.max(first, flickable.originY + flickable.contentHeight + flickable.bottomMargin - flickable.height);
        if (wanted !== top)
            flickable.contentY = Math.max(first, Math.min(wanted, last));
    }

    // Held in a property: an object among the view's children would take the place of the
    // list or flickable a page puts in it, which the view then wraps in a flickable of its own.
    readonly property Connections focusFollower: Connections {
        target: control.Window.window
        function onActiveFocusItemChanged() { control.revealFocus() }
    }
}
