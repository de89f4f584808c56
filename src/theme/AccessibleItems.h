#pragma once

// Makes what assistive tools read of the program's Qt Quick items, and what they do with them,
// match what a person sees and does (Qt 6.4 falls short of both):
//   - an item that is disabled, or sits in a disabled one, is reported so ("dimmed"), and a
//     change of it is announced; so is an item that can take the keyboard though it cannot be
//     used (a hint the selection rests on), which says so with a property `dimmed` that holds
//     true;
//   - the press action of a button (and the toggle action of a switch, check box or radio
//     button) does what the button does for a click, unless the item handles the action itself;
//   - an item's first action is the one a click does (a tab's press, a menu row's press before
//     "SetFocus"), as switch access and voice control run the first;
//   - an item scrolled out of what its list or scroll view shows is not reported showing;
//   - the rows of a list or grid view are listed in the order they are drawn, not in the order
//     the view happened to make them, and the rows it keeps out of sight (built ahead, pooled
//     for reuse) are not listed at all;
//   - a single-line field reads as what it holds, and is described by its placeholder only
//     while it is empty;
//   - a window that comes to the front announces the control that has the keyboard in it;
//   - an item that is being destroyed is not said to come into sight.
// Call once per process, before the first window shows; later calls do nothing.
void useAccessibleItems();
