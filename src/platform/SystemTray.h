#pragma once

#include <QObject>

// The desktop's tray, the panel area that shows status items. At login the panel often starts
// after the program, so a tray may appear at any time.
class SystemTray : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isAvailable() const = 0;

signals:
    // A tray that can show status items is there now.
    void appeared();
};
