import QtQuick
import QtQuick.Templates as T

// A button that stands for one choice among several (a row of a chooser, a segment, a filter
// chip): a screen reader hears a radio button, "selected" while `checked`. Give it
// `checked: <is this the choice>`; a click only reports itself, and the owner moves the choice.
// The state lives in the button itself: Qt 6.4's controls write their own role and checked
// state over what `Accessible` declares, so a row chosen before the screen reader looked was
// said not to be chosen.
T.RadioButton {
    checkable: false
    autoExclusive: false
    indicator: null
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
}
