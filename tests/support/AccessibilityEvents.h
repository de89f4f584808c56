#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

// What a program tells assistive tools, as a screen reader receives it: every event signal sent
// on the accessibility bus, counted by kind ("StateChanged:enabled", "ChildrenChanged:add",
// "PropertyChange:accessible-name", "Focus"...).
//
// It registers with the registry for all object, window and focus events, as a screen reader
// does: Qt's bridge sends only what someone listens to. On leaving it waits until the registry
// has forgotten it, so that a later listener does not see the program still reporting.
class AccessibilityEvents : public QObject {
    Q_OBJECT
public:
    // Listens on the bus at `address`.
    explicit AccessibilityEvents(const QString& address);
    ~AccessibilityEvents() override;

    // Whether the registry took the listener and the program's bridge knows of it.
    bool isListening() const { return m_listening; }

    // Waits until this program's own bridge sends to the listener, which it learns of a moment
    // after the registry does; until then the program's events reach nobody. Counts nothing.
    bool waitUntilThisProgramSends();
    // Counts from now on only.
    void clear();
    // Waits until the application at `service` (its unique name on the bus) has answered a call
    // sent now: a bus delivers one sender's messages in order, so every event it sent before is
    // counted. False when it did not answer.
    bool catchUpWith(const QString& service);

    // Counted events of `service` by kind, or of every sender when it is empty.
    QMap<QString, int> counts(const QString& service = {}) const;
    int total(const QString& service = {}) const;
    // Every counted kind, in the order the events came.
    QStringList inOrder() const { return m_order; }
    // The events whose arguments are not those AT-SPI defines for their kind (a reference to the
    // object where AT-SPI wants a variant, say), as "kind (signature)".
    QStringList misshapen() const { return m_misshapen; }
    // "StateChanged:enabled 400, ..." from the most frequent down, for failure messages.
    static QString describe(const QMap<QString, int>& counts);

    // Each object said to come into sight (a screen reader speaks a notification then), as
    // `role "name"`, asked of the object the moment the event came, as a screen reader asks it;
    // "(gone)" where it no longer answered. Call catchUpWith first: the answers still on their
    // way are waited for.
    QStringList shown();

private slots:
    void received(const QDBusMessage& event);

private:
    void askAbout(const QString& service, const QString& path);

private:
    QString m_name;
    QDBusConnection m_bus;
    bool m_listening = false;
    QMap<QString, QMap<QString, int>> m_counts;
    QStringList m_order;
    QStringList m_misshapen;
    QStringList m_shown;
    int m_unanswered = 0;
};
