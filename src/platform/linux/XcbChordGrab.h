#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <memory>
#include <optional>
#include <xcb/xcb.h>

#include "models/KeyCode.h"
#include "platform/linux/XcbConnection.h"

class QSocketNotifier;
class X11Keymap;

// Keeps chords (modifiers with one key) from the application in front, on a connection of its
// own: each is grabbed on the root window under every lock-key state, its key by its place on
// the keyboard. X tells Right Ctrl from Left Ctrl only by the keys held, so the grab holds the
// keyboard still at each press until the held keys are looked at: a press that makes exactly a
// kept chord holds the keyboard for this program until its key is up, any other goes on to the
// window in front as though nothing had grabbed it.
class XcbChordGrab : public QObject {
    Q_OBJECT

public:
    explicit XcbChordGrab(QObject* parent = nullptr);
    ~XcbChordGrab() override;

    bool isValid() const { return m_keymap != nullptr; }
    // Replaces the chords kept; an empty list gives them all back. A chord the server refuses
    // (another program grabbed it) is left to its owner.
    void keep(const QList<QSet<KeyCode>>& chords);
    // How often a press kept by any chord grab of this program took the keyboard and gave it
    // back, up to the events the server has sent before the call: odd while one holds it. A
    // chord is grabbed by one client only, so another part of this program may hold it.
    static quint64 holdsOfThisProgram();

private:
    struct Grab {
        xcb_keycode_t keycode;
        quint16 modifiers;
    };
    void readEvents();
    void readAllSent();
    void pressed(const xcb_key_press_event_t& press);
    void released(const xcb_key_release_event_t& release);
    QSet<KeyCode> keysHeld(xcb_keycode_t pressed) const;
    void releaseAll();

    XcbConnection m_connection;
    std::unique_ptr<X11Keymap> m_keymap;
    quint16 m_numLockMask = 0;
    QSocketNotifier* m_notifier = nullptr;
    QList<QSet<KeyCode>> m_chords;
    QList<Grab> m_grabs;
    static inline QList<XcbChordGrab*> s_grabs;
    static inline quint64 s_holds = 0;
    // The key of the kept press that holds the keyboard.
    std::optional<xcb_keycode_t> m_heldKey;
};
