import QtQuick

// The rows of a chooser as one stop of the Tab order, as a radio group is: Tab comes in on the
// chosen row, or on the row the keyboard last left; Up and Down move the focus, with its ring,
// to the row above or below; Space acts on the row as a click does. The rows are the items of
// `rows`; each takes the group's stop (`isStop`) and hands its arrow keys to `move`.
QtObject {
    id: group

    property Repeater rows: null
    // The row that is the group's stop in the Tab order.
    property int current: 0

    function isStop(index) {
        return group.rows !== null && index === Math.max(0, Math.min(group.current, group.rows.count - 1));
    }
    function move(from, by) {
        const target = group.rows?.itemAt(Math.max(0, Math.min(group.rows.count - 1, from + by)));
        if (target)
            target.forceActiveFocus(Qt.TabFocusReason);
    }
    function entered(index) {
        group.current = index;
    }
}
