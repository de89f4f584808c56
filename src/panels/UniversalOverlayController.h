#pragma once

#include <QObject>

// The context action panel shown beside the mouse; its window arrives with the panels.
class UniversalOverlayController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)

public:
    static UniversalOverlayController& shared();
    using QObject::QObject;

    bool isVisible() const { return false; }

signals:
    void isVisibleChanged();
};
