#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

// One object of an application's accessibility tree as a screen reader reads it over AT-SPI:
// its role's name ("push button", "check box", "list item"...), its name and description, where
// it sits (its ancestors, each as `role "name"`) and the texts shown inside it, which tell a
// reader of a failure which control it is.
struct AccessibleNode {
    QString role;
    QString name;
    QString description;
    QStringList ancestors;
    QStringList texts;
    // Where it is drawn, in its window's coordinates.
    QRect extents;
    // Its AT-SPI state set, one bit a state (`AccessibleNode::selected`, ...).
    quint64 states = 0;
    // What its text interface holds, for the roles that carry running text (paragraphs,
    // headings, documents); empty for the others.
    QString text;
    // Where the object answers on the bus.
    QString service;
    QString path;

    enum State { checked = 4, enabled = 8, focusable = 11, focused = 12, selected = 23, sensitive = 24 };
    bool has(State state) const { return states & (quint64(1) << state); }

    // "window "Kelvora" / panel / push button" with the texts inside, for failure messages.
    QString where() const;
};

// The shown objects of this process's accessibility tree, walked over the accessibility bus at
// `address` from the registry down, as Orca walks it; objects that are not showing are left out
// with everything under them. Nothing when the registry does not list this process within 10 s.
//
// The walk runs on a thread of its own while this one keeps serving the bus's questions: this
// process answers for its own windows.
std::optional<QList<AccessibleNode>> walkOwnAccessibleTree(const QString& address);
// The same for the program `pid` (which must have its accessibility on), walking only its
// windows named `windowName`, or all of them when it is empty.
std::optional<QList<AccessibleNode>> walkAccessibleTree(const QString& address, qint64 pid,
                                                        const QString& windowName = {});

// Asks `node` over the accessibility bus at `address` to do its first action (a button's
// "Press", a switch's "Toggle"), as switch access and voice control do. True when the program
// answered the call, which says nothing of whether anything happened.
bool doFirstAction(const QString& address, const AccessibleNode& node);
// The same for the shown object of the program `pid` with `role` and `name` (its "Library" page
// tab, say). False when the program shows no such object or did not answer.
bool doFirstActionOf(const QString& address, qint64 pid, const QString& role, const QString& name);
// The names of `node`'s actions ("Press", "Toggle", "SetFocus"...), in the order a tool numbers
// them: the first is the one switch access and voice control run.
QStringList actionNames(const QString& address, const AccessibleNode& node);

// Whether `role` is one a person acts on (buttons, switches, fields, combos, sliders, rows,
// tabs, menu items, links), which a screen reader must be able to name.
bool isControlRole(const QString& role);
