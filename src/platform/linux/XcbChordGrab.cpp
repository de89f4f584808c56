#include "platform/linux/XcbChordGrab.h"

#include <QSocketNotifier>
#include <X11/keysym.h>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/linux/X11KeyTable.h"
#include "platform/linux/X11Keymap.h"
#include "platform/linux/XcbKeyGrabs.h"

XcbChordGrab::XcbChordGrab(QObject* parent) : QObject(parent)
{
    if (!m_connection.isValid())
        return;
    xcb_connection_t* connection = m_connection.get();
    // A chord held down then reads as one press: its repeats come without releases between.
    turnOnDetectableAutoRepeat(connection);
    m_keymap = std::make_unique<X11Keymap>(connection);
    m_numLockMask = XcbKeyGrabs::numLockMask(connection, m_keymap->keycodeForKeysym(XK_Num_Lock));
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &XcbChordGrab::readEvents);
    s_grabs.append(this);
}

XcbChordGrab::~XcbChordGrab()
{
    s_grabs.removeOne(this);
    if (!isValid())
        return;
    keep({});
    // Its connection closes with it, and the server ends the hold with it.
    if (std::exchange(m_heldKey, std::nullopt))
        ++s_holds;
}

void XcbChordGrab::keep(const QList<QSet<KeyCode>>& chords)
{
    if (!isValid() || chords == m_chords)
        return;
    releaseAll();
    m_chords.clear();
    for (const QSet<KeyCode>& chord : chords) {
        quint16 modifiers = 0;
        std::optional<xcb_keycode_t> keycode;
        for (KeyCode key : chord) {
            if (isModifier(key))
                modifiers |= XcbKeyGrabs::maskOf(key);
            else
                keycode = X11KeyTable::positionOf(key);
        }
        if (!keycode)
            continue;
        m_chords.append(chord);
        // Right Ctrl and Left Ctrl chords with one key share one grab.
        const bool taken = std::any_of(m_grabs.begin(), m_grabs.end(), [&](const Grab& grab) {
            return grab.keycode == *keycode && grab.modifiers == modifiers;
        });
        if (!taken && XcbKeyGrabs::grab(m_connection.get(), m_connection.root(), *keycode, modifiers, m_numLockMask,
                                        XCB_GRAB_MODE_SYNC))
            m_grabs.append({*keycode, modifiers});
    }
}

void XcbChordGrab::releaseAll()
{
    for (const Grab& grab : std::as_const(m_grabs))
        XcbKeyGrabs::ungrab(m_connection.get(), m_connection.root(), grab.keycode, grab.modifiers, m_numLockMask);
    m_grabs.clear();
    // A press kept now stays ours until its key is up: the server ends that grab then.
}

quint64 XcbChordGrab::holdsOfThisProgram()
{
    for (XcbChordGrab* grab : std::as_const(s_grabs))
        grab->readAllSent();
    return s_holds;
}

void XcbChordGrab::readAllSent()
{
    if (!isValid())
        return;
    m_connection.sync();
    readEvents();
}

void XcbChordGrab::readEvents()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection.get())) {
        if (!m_keymap->handleMappingNotify(event)) {
            const quint8 type = event->response_type & 0x7f;
            if (type == XCB_KEY_PRESS)
                pressed(*reinterpret_cast<xcb_key_press_event_t*>(event));
            else if (type == XCB_KEY_RELEASE)
                released(*reinterpret_cast<xcb_key_release_event_t*>(event));
        }
        std::free(event);
    }
    if (xcb_connection_has_error(m_connection.get()))
        m_notifier->setEnabled(false);
}

// A press is one of our grabs starting, and the keyboard waits for the answer; or, while a kept
// chord's key is held, any press (its repeats, another key), which goes nowhere else.
void XcbChordGrab::pressed(const xcb_key_press_event_t& press)
{
    if (m_heldKey)
        return;
    ++s_holds;
    const bool isChord = m_chords.contains(keysHeld(press.detail));
    if (isChord)
        m_heldKey = press.detail;
    else
        ++s_holds;
    xcb_allow_events(m_connection.get(), isChord ? XCB_ALLOW_ASYNC_KEYBOARD : XCB_ALLOW_REPLAY_KEYBOARD, press.time);
    xcb_flush(m_connection.get());
}

// The server ends the grab with the release of the key that started it.
void XcbChordGrab::released(const xcb_key_release_event_t& release)
{
    if (m_heldKey != release.detail)
        return;
    m_heldKey.reset();
    ++s_holds;
}

QSet<KeyCode> XcbChordGrab::keysHeld(xcb_keycode_t pressed) const
{
    QSet<KeyCode> held;
    for (xcb_keycode_t keycode : m_keymap->keysDown() + QList<xcb_keycode_t>{pressed}) {
        if (const std::optional<KeyCode> key = m_keymap->keyAt(keycode))
            held.insert(*key);
    }
    return held;
}
