import QtQuick

// A message that appears by itself, such as the error a request ends with: the user's eyes are
// elsewhere and the keyboard focus stays where it was, so a screen reader says it the moment it
// shows (Orca speaks a notification when it becomes showing) and finds it in place afterwards.
// A message that changes while shown is not said again: hide it before showing the next one.
// A plain text, not a Label: a Label sets its own role over the one given here.
Text {
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    Accessible.role: Accessible.Notification
    Accessible.name: text

    // Shows `words` anew, so that they are said even when they are the words shown before.
    function say(words) {
        visible = false
        text = words
        visible = true
    }
}
