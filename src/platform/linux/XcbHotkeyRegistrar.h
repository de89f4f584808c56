#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>

#include "platform/HotkeyRegistrar.h"

struct xcb_connection_t;
struct _XCBKeySymbols;
class QSocketNotifier;

// Grabs each combination on the root window over a connection of its own, once for every
// state of the lock keys (CapsLock, NumLock), so the hotkeys work whichever is on. Keys go by
// their place on the keyboard, and presses match in every layout group. A held key reports one
// press: the keyboard's auto-repeat is told apart from a new press.
class XcbHotkeyRegistrar final : public HotkeyRegistrar {
    Q_OBJECT

public:
    explicit XcbHotkeyRegistrar(QObject* parent = nullptr);
    ~XcbHotkeyRegistrar() override;

    bool install() override;
    bool registerHotkey(quint32 id, int key, Modifiers modifiers) override;
    void unregisterHotkey(quint32 id) override;
    void uninstall() override;
    // Callable from any thread.
    void releaseActiveGrab() override;
    bool isHotkeyHeld() const override { return !m_held.isEmpty(); }

    // Whether a key event's state holds exactly a grab's modifiers, ignoring Caps Lock, Num Lock
    // (on `numLockMask`) and the XKB layout group.
    static bool stateMatches(quint16 grabModifiers, quint16 state, quint16 numLockMask);

private:
    struct Grab {
        quint8 keycode;
        quint16 modifiers;
    };
    void readEvents();
    bool grab(const Grab& grab);
    bool isKeyDown(quint8 keycode) const;
    void ungrab(const Grab& grab);

    xcb_connection_t* m_connection = nullptr;
    _XCBKeySymbols* m_symbols = nullptr;
    quint32 m_root = 0;
    quint16 m_numLockMask = 0;
    quint8 m_xinputOpcode = 0;
    QPointer<QSocketNotifier> m_notifier;
    QHash<quint32, Grab> m_grabs;
    // Keys whose press reached us and that are not up yet: a further press of one of them is the
    // keyboard's auto-repeat. A release is seen however the grab ended, through XInput's raw
    // events, so that the next press of the key counts.
    QSet<quint8> m_held;
};
