import QtQuick
import Kelvora

// Acts on single keys for the content placed inside it: each press of a key that reaches it
// (the content or one of its descendants has the focus, and did not take the key itself) runs
// that key's action, auto-repeats included, and goes no further. Keys are given as virtual key
// codes (36 Return, 53 Escape, 123 to 126 the arrows; any other code listens to Space).
//
// One key: `keyCode` and `action`. Several: `handlers`, a list of {keyCode, action} in order;
// the first whose key matches runs. A matching key without an action is taken all the same.
FocusScope {
    id: handler

    property int keyCode: 0
    property var action: null
    property var handlers: []

    // The handler of `key`, or null when no handler listens to it.
    function handlerFor(key) {
        const list = handler.handlers.length > 0 ? handler.handlers : [{ keyCode: handler.keyCode, action: handler.action }];
        for (let i = 0; i < list.length; ++i) {
            if (KeyCodes.keyEquivalent(list[i].keyCode) === key)
                return list[i];
        }
        return null;
    }

    function takes(key) {
        return handler.handlerFor(key) !== null;
    }

    // Taken before any Shortcut of the window can claim the key, also while an item inside has
    // the focus.
    Keys.onShortcutOverride: event => event.accepted = handler.takes(event.key)
    Component.onCompleted: KeyCodes.claimShortcutKeys(handler)
    Keys.onPressed: event => {
        const match = handler.handlerFor(event.key);
        if (match === null)
            return;
        event.accepted = true;
        if (match.action)
            match.action();
    }
}
