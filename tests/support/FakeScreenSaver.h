#pragma once

#include <QObject>

// The desktop's screen saver on the test session's bus, whose lock screen the test puts up
// and takes down. Registered for its life.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    FakeScreenSaver();
    ~FakeScreenSaver() override;

    bool registered = false;
    bool active = false;

public slots:
    bool GetActive() const { return active; }
};
