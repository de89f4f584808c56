#pragma once

#include <QObject>

#include "platform/ClickMonitor.h"
#include "platform/linux/XcbConnection.h"

class QSocketNotifier;

// Clicks of the whole desktop through XInput2 raw button events on the root window, on its own
// X connection, selected only while started; nothing is grabbed. Beside XInputKeyListener.
class XInputButtonListener final : public QObject, public ClickMonitor {
    Q_OBJECT

public:
    explicit XInputButtonListener(QObject* parent = nullptr);
    ~XInputButtonListener() override;

    // False when there is no X server with XInput 2.
    bool isValid() const { return m_valid; }
    void start(Handler handler) override;
    void stop() override;
    // Clicks reported since the start.
    int clicksReported() const { return m_clicksReported; }

private:
    void selectRawButtonEvents(bool on);
    void readEvents();
    bool pointerOnOwnWindow() const;

    Handler m_handler;
    XcbConnection m_connection;
    bool m_valid = false;
    uint8_t m_xinputOpcode = 0;
    QSocketNotifier* m_notifier = nullptr;
    int m_clicksReported = 0;
};
