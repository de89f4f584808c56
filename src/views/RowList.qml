import QtQuick
import Kelvora

// A list of rows that the keyboard walks as one control: Tab gives the list the focus on its
// current row, Up and Down move to the previous and next row, Page Up and Page Down by a view's
// height, Home and End to the first and last, Return and Space act on the row as a click does
// (`activated`), the menu key opens the row's menu (`openMenu`). The view scrolls to keep
// the current row shown, and the focus ring is drawn on it, inside its edge so that the list's
// clip never cuts it. The buttons of the current row come next in the Tab order; those of the
// other rows are not in it, so Tab leaves the list in one stroke however long it is.
ListView {
    id: list

    signal activated(int index)
    // Opens the menu of row `index` and returns it; the keyboard comes back to the list once it
    // closes (a closing menu hands the focus to the window, not to where it was).
    property var openMenu: null

    // A row chosen with the pointer takes no ring, even where the page gives the list the focus
    // on a click; the next key brings it back.
    property bool pointerChose: false
    // How far the ring stands out from the current row; inside it (0) where the list's clip
    // would cut a ring outside, out where the rows have room around them and an edge of their
    // own in the accent that a ring inside would hide.
    property real ringOutset: 0

    activeFocusOnTab: count > 0
    keyNavigationEnabled: false
    highlightMoveDuration: 150
    highlightMoveVelocity: -1

    // The row that holds `item`, or null when it lies outside the rows.
    function rowOf(item) {
        for (let at = item; at; at = at.parent) {
            if (at.parent === list.contentItem)
                return at;
        }
        return null;
    }
    // The next stop of the window's Tab order from `item` that is outside the list or inside the
    // current row; the list stands for its current row, which has the focus while the list has.
    function nextStop(item, forward) {
        const from = item === list.currentItem ? list : item;
        for (let at = from.nextItemInFocusChain(forward), steps = 0; at && at !== from && steps < 10000; at = at.nextItemInFocusChain(forward), ++steps) {
            const row = list.rowOf(at);
            // Going back, the window's order skips the list that holds `from`: from the current
            // row's first button, the way back out of the list leads through the list itself.
            if (at === list ? from !== list : row === null ? !list.holds(at) : row === list.currentItem && at !== row)
                return !forward && from !== list && !list.holds(at) ? list : at;
        }
        return null;
    }
    function holds(item) {
        for (let at = item; at; at = at.parent) {
            if (at === list)
                return true;
        }
        return false;
    }
    // The current row's last stop, or the list: where Shift+Tab from below comes in.
    function lastStopOfCurrentRow() {
        let last = list;
        for (let at = list.nextStop(list, true); at && list.rowOf(at) === list.currentItem && at !== list; at = list.nextStop(at, true))
            last = at;
        return last;
    }
    function moveTo(index) {
        if (list.count === 0)
            return;
        list.currentIndex = Math.max(0, Math.min(list.count - 1, index));
        list.forceActiveFocus(Qt.OtherFocusReason);
    }
    // The first row that shows, for a list scrolled away from its current row.
    function firstShownRow() {
        const index = list.indexAt(list.width / 2, list.contentY + 1);
        return index >= 0 ? index : list.indexAt(list.width / 2, list.contentY + list.topMargin + 1);
    }
    function rowsPerPage() {
        const row = list.currentItem;
        return row && row.height > 0 ? Math.max(1, Math.floor(list.height / (row.height + list.spacing))) : 1;
    }
    // The keyboard is on the list itself, not on a button of a row: the view hands its focus
    // on to the current row.
    function keyboardOnList() {
        const item = list.Window.activeFocusItem;
        return list.activeFocus && item !== null && (item === list || item === list.currentItem);
    }
    function showMenu() {
        const menu = list.openMenu ? list.openMenu(list.currentIndex) : null;
        if (!menu)
            return;
        // Opened from the keyboard, the menu starts on its first entry, as Down would have it.
        for (let at = 0; at < menu.count; ++at) {
            const entry = menu.itemAt(at);
            if (entry && entry.enabled && entry.visible && "triggered" in entry) {
                menu.currentIndex = at;
                break;
            }
        }
        const back = () => {
            menu.closed.disconnect(back);
            list.forceActiveFocus(Qt.PopupFocusReason);
        };
        menu.closed.connect(back);
    }
    function takes(event) {
        const onList = list.keyboardOnList();
        switch (event.key) {
        case Qt.Key_Up: case Qt.Key_Down: case Qt.Key_PageUp: case Qt.Key_PageDown:
        case Qt.Key_Home: case Qt.Key_End: case Qt.Key_Menu:
            return true;
        case Qt.Key_Return: case Qt.Key_Enter: case Qt.Key_Space:
            return onList;
        case Qt.Key_F10:
            return (event.modifiers & Qt.ShiftModifier) !== 0;
        }
        return false;
    }
    function act(event) {
        switch (event.key) {
        case Qt.Key_Up: list.moveTo(list.currentIndex - 1); break;
        case Qt.Key_Down: list.moveTo(list.currentIndex + 1); break;
        case Qt.Key_PageUp: list.moveTo(list.currentIndex - list.rowsPerPage()); break;
        case Qt.Key_PageDown: list.moveTo(list.currentIndex + list.rowsPerPage()); break;
        case Qt.Key_Home: list.moveTo(0); break;
        case Qt.Key_End: list.moveTo(list.count - 1); break;
        case Qt.Key_Menu: case Qt.Key_F10: list.showMenu(); break;
        default: list.activated(list.currentIndex);
        }
    }

    // Return and Space on the list are its own, before a sheet's Return button can claim them.
    Keys.onShortcutOverride: event => event.accepted = list.takes(event)
    Keys.onPressed: event => {
        list.pointerChose = false;
        if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
            const next = list.nextStop(Window.activeFocusItem, event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier));
            // Back from a row's button to the list is back to its current row.
            const stop = next === list && list.currentItem ? list.currentItem : next;
            if (stop)
                stop.forceActiveFocus(event.key === Qt.Key_Tab ? Qt.TabFocusReason : Qt.BacktabFocusReason);
            event.accepted = true;
        } else if (list.count > 0 && list.takes(event)) {
            event.accepted = true;
            list.act(event);
        }
    }
    // Tab into a list scrolled away from its current row starts on the first row in view.
    onActiveFocusChanged: {
        if (!activeFocus)
            pointerChose = false;
        // Left from a row's button, the list still holds that button as its focus: the next
        // Tab into the list comes to the current row instead.
        if (!activeFocus && currentItem)
            currentItem.focus = true;
        if (activeFocus && count > 0 && (!currentItem
                || currentItem.y + currentItem.height <= contentY || currentItem.y >= contentY + height))
            currentIndex = firstShownRow();
    }
    // Shift+Tab from below the list lands on the last button of a row that is not the current
    // one: it goes on to the current row's, or to the list. A click on a button of another row
    // makes that row the current one instead, and the button keeps the focus, without a ring.
    Connections {
        target: list.Window.window
        function onActiveFocusItemChanged() {
            const item = list.Window.activeFocusItem;
            const row = item ? list.rowOf(item) : null;
            if (row === null || row === list.currentItem || item === row)
                return;
            if (item.focusReason === Qt.MouseFocusReason)
                list.currentIndex = list.indexAt(row.x + row.width / 2, row.y + row.height / 2);
            else
                list.lastStopOfCurrentRow().forceActiveFocus(Qt.BacktabFocusReason);
        }
    }

    // A row pressed becomes the current one, without a ring: what it opens gives the keyboard
    // back to that row, not to the one the arrows last left.
    PointHandler {
        acceptedButtons: Qt.AllButtons
        onActiveChanged: {
            if (!active)
                return;
            list.pointerChose = true;
            const index = list.indexAt(point.position.x + list.contentX, point.position.y + list.contentY);
            if (index >= 0)
                list.currentIndex = index;
        }
    }

    FocusRing {
        parent: list.currentItem
        shown: list.keyboardOnList() && !list.pointerChose
        outset: list.ringOutset
    }
}
