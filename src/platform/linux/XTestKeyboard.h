#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <memory>

#include "platform/SyntheticKeyboard.h"
#include "platform/linux/ClipboardPasteboard.h"
#include "platform/linux/KeyChord.h"
#include "platform/linux/PrimarySelectionLoan.h"
#include "platform/linux/TerminalEmulators.h"

class DesktopAccessibility;
class X11Keymap;
class XcbConnection;

// Synthetic keystrokes through XTest, on the keyboard's own X connection. The copy and paste
// shortcuts go to the application in front as that application takes them (TerminalEmulators);
// for a terminal that pastes only PRIMARY, the clipboard's text is lent to PRIMARY first.
class XTestKeyboard final : public SyntheticKeyboard {
public:
    // How long a shortcut waits at most for the user to let go of the keys they hold.
    static constexpr int releaseWaitLimitMs = 1000;

    explicit XTestKeyboard(const DesktopAccessibility& desktop);
    ~XTestKeyboard() override;

    bool postCommandShortcut(KeyCode key) override;

    using Chord = KeyChord;
    // Sends the chords one after the other, once the keys the user holds are up; false when
    // there is no XTest to send them with.
    bool postChords(const QList<Chord>& chords);
    // Returns once the keys down now are up (keys pressed meanwhile do not count); false when
    // some are still down at `deadline`.
    bool waitForHeldKeysToBeReleased(QDeadlineTimer deadline) const;

private:
    bool waitForHeldKeysToBeReleased(const X11Keymap& keymap, QDeadlineTimer deadline) const;
    TerminalEmulators::ClipboardKeys clipboardKeysInFront() const;
    bool paste(const TerminalEmulators::ClipboardKeys& keys);

    const DesktopAccessibility& m_desktop;
    std::unique_ptr<XcbConnection> m_connection;
    ClipboardPasteboard m_clipboard;
    ClipboardPasteboard m_primary{QClipboard::Selection};
    PrimarySelectionLoan m_primaryLoan;
};
