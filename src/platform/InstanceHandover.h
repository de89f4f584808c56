#pragma once

#include <QObject>
#include <QStringList>

// Keeps the program to one running instance per user session: a second process hands the
// addresses it was started with to the running one and exits.
class InstanceHandover : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Tries to become the running instance; false when another process already is.
    virtual bool claim() = 0;
    // Gives `urls` to the running instance; true when it took them. An empty list asks it to
    // come forward.
    virtual bool handOver(const QStringList& urls) = 0;

signals:
    // On the running instance: a later process handed over these addresses.
    void urlsReceived(const QStringList& urls);
};
