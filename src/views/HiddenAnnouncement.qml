import QtQuick

// Words a screen reader says and the screen does not show: what changes on a control that has the
// keys, whose changed name or description would not be said.
Announcement {
    visible: false
    width: 0
    height: 0
    clip: true
    color: "transparent"
}
