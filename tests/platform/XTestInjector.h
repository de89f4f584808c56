#pragma once

#include <QList>
#include <QSet>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <latch>
#include <thread>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include "platform/linux/XcbConnection.h"

// Presses and releases keys through XTest on a connection of its own, as a user at the
// keyboard would; keys still down at the end are released.
class XTestInjector {
public:
    XTestInjector() : m_symbols(xcb_key_symbols_alloc(m_connection.get())) {}
    ~XTestInjector()
    {
        for (xcb_keycode_t keycode : QSet<xcb_keycode_t>(m_down))
            fake(XCB_KEY_RELEASE, keycode);
        m_connection.sync();
        xcb_key_symbols_free(m_symbols);
    }

    void press(xcb_keysym_t keysym) { fake(XCB_KEY_PRESS, keycode(keysym)); }
    void release(xcb_keysym_t keysym) { fake(XCB_KEY_RELEASE, keycode(keysym)); }
    // By place on the keyboard, whatever the layout types there.
    void pressKeycode(xcb_keycode_t keycode) { fake(XCB_KEY_PRESS, keycode); }
    void releaseKeycode(xcb_keycode_t keycode) { fake(XCB_KEY_RELEASE, keycode); }
    void tap(xcb_keysym_t keysym)
    {
        press(keysym);
        release(keysym);
    }
    // Presses the keys in order, holds them for `ms` as a person does, and lets go in reverse.
    void hold(const QList<xcb_keysym_t>& keysyms, int ms)
    {
        for (xcb_keysym_t keysym : keysyms)
            press(keysym);
        sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        for (auto it = keysyms.crbegin(); it != keysyms.crend(); ++it)
            release(*it);
        sync();
    }
    // The pointer, in root-window pixels; buttons 1 (left) to 3 (right).
    void moveTo(int x, int y)
    {
        xcb_test_fake_input(m_connection.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_connection.root(), int16_t(x),
                            int16_t(y), 0);
        xcb_flush(m_connection.get());
    }
    void pressButton(uint8_t button) { fakeButton(XCB_BUTTON_PRESS, button); }
    // A left click at root-window pixel (x, y), the button held `ms` as a hand holds it; the
    // program's events run meanwhile.
    void click(int x, int y, int ms = 120)
    {
        moveTo(x, y);
        sync();
        QTest::qWait(20);
        pressButton(1);
        sync();
        QTest::qWait(ms);
        releaseButton(1);
        sync();
    }
    void releaseButton(uint8_t button) { fakeButton(XCB_BUTTON_RELEASE, button); }
    // One notch of the wheel where the pointer is: X reports it as buttons 4 (up) and 5 (down).
    void wheelDown()
    {
        pressButton(5);
        releaseButton(5);
        sync();
    }
    // Returns once the server has handled every key sent so far.
    void sync() { m_connection.sync(); }

    xcb_keycode_t keycode(xcb_keysym_t keysym) const
    {
        xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        const xcb_keycode_t first = keycodes ? keycodes[0] : 0;
        std::free(keycodes);
        return first;
    }

private:
    void fake(uint8_t type, xcb_keycode_t keycode)
    {
        xcb_test_fake_input(m_connection.get(), type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        if (type == XCB_KEY_PRESS)
            m_down.insert(keycode);
        else
            m_down.remove(keycode);
        xcb_flush(m_connection.get());
    }

    void fakeButton(uint8_t type, uint8_t button)
    {
        xcb_test_fake_input(m_connection.get(), type, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection.get());
    }

    XcbConnection m_connection;
    xcb_key_symbols_t* m_symbols;
    QSet<xcb_keycode_t> m_down;
};

// A person at the keyboard, on a thread of their own: the keys are down when the constructor
// returns and are let go `ms` later, whatever the test's own thread is doing meanwhile (the
// program may be blocked waiting for them).
class HeldKeys {
public:
    HeldKeys(QList<xcb_keysym_t> keysyms, int ms)
        : m_thread([this, keysyms, ms] {
            XTestInjector keys;
            for (xcb_keysym_t keysym : keysyms)
                keys.press(keysym);
            keys.sync();
            m_pressed.count_down();
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            for (auto it = keysyms.crbegin(); it != keysyms.crend(); ++it)
                keys.release(*it);
            keys.sync();
        })
    {
        m_pressed.wait();
    }
    ~HeldKeys() { m_thread.join(); }

private:
    std::latch m_pressed{1};
    std::thread m_thread;
};
