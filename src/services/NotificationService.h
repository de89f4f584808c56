#pragma once

#include <QObject>

// Desktop notifications. Creating it installs the presenter; showing notifications arrives
// with the desktop notification client.
class NotificationService : public QObject {
    Q_OBJECT

public:
    static NotificationService& shared();
    using QObject::QObject;
};
