#pragma once

// Makes what assistive tools read of the program's Qt Quick items, and what they do with them,
// match what a person sees and does (Qt 6.4 falls short of both):
//   - an item that is disabled, or sits in a disabled one, is reported so ("dimmed"), and a
//     change of it is announced;
//   - the press action of a button (and the toggle action of a switch or check box) does what
//     the button does for a click, unless the item handles the action itself;
//   - a window that comes to the front announces the control that has the keyboard in it.
// Call once per process, before the first window shows; later calls do nothing.
void useAccessibleItems();
