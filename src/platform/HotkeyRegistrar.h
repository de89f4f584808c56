#pragma once

#include <QObject>

// System-wide hotkeys: a key with modifiers that reaches this program whatever application is
// in front. Each registration carries the caller's id, which a press reports.
class HotkeyRegistrar : public QObject {
    Q_OBJECT

public:
    enum Modifier { Shift = 1, Control = 2, Alt = 4, Super = 8 };
    Q_DECLARE_FLAGS(Modifiers, Modifier)

    using QObject::QObject;
    // The desktop's hotkeys, for the program itself.
    static HotkeyRegistrar& system();

    // Prepares to receive presses; false when the desktop offers no way to.
    virtual bool install() = 0;
    // `key` is a Qt::Key; false when the combination could not be taken (another program holds it).
    virtual bool registerHotkey(quint32 id, int key, Modifiers modifiers) = 0;
    virtual void unregisterHotkey(quint32 id) = 0;
    virtual void uninstall() = 0;
    // A hotkey's key held down keeps the whole keyboard with this program until it is let go;
    // this hands the keyboard back at once, so that keys sent to another application reach it.
    virtual void releaseActiveGrab() {}
    // Whether the key of a hotkey pressed is still down: until it is let go, that hotkey's own
    // grab keeps the whole keyboard from every other window, ours included.
    virtual bool isHotkeyHeld() const { return false; }

signals:
    // A registered combination was pressed; delivered on the main thread.
    void pressed(quint32 id);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(HotkeyRegistrar::Modifiers)
