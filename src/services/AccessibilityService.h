#pragma once

#include <QObject>

// Access to other applications' text and keyboard. On X11 it is granted when the display
// offers XTest and XInput2; until the X11 bridge lands, an X11 display counts as granted.
class AccessibilityService : public QObject {
    Q_OBJECT

public:
    static AccessibilityService& shared();
    using QObject::QObject;

    // Whether the program may read selections and send keys.
    bool checkPermission();
};
