#pragma once

#include <memory>

#include "platform/SyntheticKeyboard.h"

class XcbConnection;

// Synthetic keystrokes through XTest, on the keyboard's own X connection.
class XTestKeyboard final : public SyntheticKeyboard {
public:
    XTestKeyboard();
    ~XTestKeyboard() override;

    void postCommandShortcut(KeyCode key) override;

private:
    std::unique_ptr<XcbConnection> m_connection;
};
