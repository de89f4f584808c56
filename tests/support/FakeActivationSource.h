#pragma once

#include <QObject>

// Stands for the application object where a test tells when the application becomes active.
class FakeActivationSource : public QObject {
    Q_OBJECT

public:
    void activate() { emit applicationStateChanged(Qt::ApplicationActive); }
    void deactivate() { emit applicationStateChanged(Qt::ApplicationInactive); }

signals:
    void applicationStateChanged(Qt::ApplicationState state);
};
