#pragma once

#include <QObject>

// The tray status item; its icon and menu arrive with the tray.
class StatusBarController : public QObject {
    Q_OBJECT

public:
    static StatusBarController& shared();
    using QObject::QObject;
};
