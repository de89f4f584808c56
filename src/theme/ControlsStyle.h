#pragma once

// Makes every Qt Quick control (Button, Switch, ToolTip, Menu, fields, scroll bars) draw in the
// Theme's colours: registers the program's controls style and selects it. Call once per
// process, before the first QML engine exists; later calls do nothing.
void useKelvoraStyle();
