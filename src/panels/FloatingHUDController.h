#pragma once

#include <QObject>

// The floating dictation and read-aloud panel; its window arrives with the panels.
class FloatingHUDController : public QObject {
    Q_OBJECT

public:
    static FloatingHUDController& shared();
    using QObject::QObject;
};
