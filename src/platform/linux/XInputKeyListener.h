#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "platform/KeyEvent.h"
#include "platform/linux/HeldKeyTracker.h"
#include "platform/linux/X11Keymap.h"
#include "platform/linux/XcbConnection.h"

class QSocketNotifier;

// Listens to every key of the desktop through XInput2 raw key events on the root window, on
// its own X connection, without grabbing anything, and reports them on the main thread.
//
// Only the set of keys held now is kept; what is typed is neither stored nor logged.
class XInputKeyListener : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(const KeyEvent& event)>;

    explicit XInputKeyListener(Handler handler, QObject* parent = nullptr);
    ~XInputKeyListener() override;

    // False when there is no X server with XInput 2.
    bool isValid() const { return m_valid; }
    // Starts and stops receiving key events; the held keys are taken from the server at start.
    void start();
    void stop();

private:
    void selectRawKeyEvents(bool on);
    void readEvents();
    void handle(xcb_generic_event_t* event);

    Handler m_handler;
    XcbConnection m_connection;
    bool m_valid = false;
    bool m_listening = false;
    uint8_t m_xinputOpcode = 0;
    std::unique_ptr<X11Keymap> m_keymap;
    std::unique_ptr<HeldKeyTracker> m_tracker;
    QSocketNotifier* m_notifier = nullptr;
};
