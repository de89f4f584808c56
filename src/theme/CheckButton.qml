import QtQuick
import QtQuick.Templates as T

// A button that stands for one of several items that may each be chosen (a row of a pick list):
// a screen reader hears a check box, "checked" while `checked`. Give it `checked: <is it
// chosen>`; a click only reports itself, and the owner changes the choice. It stays checkable,
// as Qt 6.4 says a box that cannot be checked is a push button, and a click leaves its state
// as it is, so that `checked` keeps following the owner.
T.CheckBox {
    id: control
    nextCheckState: function() { return control.checkState; }
    indicator: null
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
}
