#pragma once

class QQuickItem;

// How the keyboard presses the program's buttons (any Qt Quick AbstractButton: plain, flat and
// link buttons, tool and toolbar buttons, alerts' buttons, tabs, menu entries).

// Presses `button` as a click does, without a pointer: Space pressed and let go on it runs its
// own press, release, toggle and click, wherever the focus is.
void pressButton(QQuickItem* button);

// From now on Return and Enter (the keypad's too) press the button that has the keyboard and
// shows it (its focus ring), once a press: a held key does not press it again. The button takes
// the key before any shortcut of its window, so a screen's main button (ReturnKeyButton.qml)
// takes Return only while the keyboard is seen on no button. Check boxes, radio buttons and switches are choices rather than
// buttons: Return there stays the screen's. A button for which Return means something of its
// own says so with a property `keepsReturn` that holds true: the key is then left to its own
// key handling, or else to the screen's main button.
// Call once per process, before the first window shows; later calls do nothing.
void useReturnForFocusedButtons();
