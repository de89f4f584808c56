#pragma once

#include <memory>
#include <type_traits>

#include "platform/linux/ClipboardPasteboard.h"
#include "platform/linux/X11ClipboardWatch.h"
#include "platform/linux/X11Accessibility.h"
#include "platform/linux/X11KeyEventMonitor.h"
#include "platform/linux/XTestKeyboard.h"
#include "services/AccessibilityService.h"
#include "services/KeyboardShortcutService.h"
#include "support/FakeClipboardWatch.h"
#include "support/FakeDesktopAccessibility.h"
#include "support/FakeKeyEventMonitor.h"
#include "support/FakePasteboard.h"
#include "support/FakeSyntheticKeyboard.h"

// The keyboard side of the program wired as the composition root wires it: the key monitor and
// the desktop feed the dictation shortcuts, and the accessibility service types and pastes
// through the synthetic keyboard and the pasteboard. Each part is real or fake as the test needs.
template <typename Monitor, typename Desktop, typename Keyboard, typename Board>
class KeyboardBundle {
public:
    KeyboardBundle(AppSettings& settings, NotificationCenter& center) : shortcuts(settings, center, monitors, desktop) {}

    // Made on request, not with the bundle: making it checks trust and restarts the shortcut
    // monitor, which some tests watch.
    AccessibilityService& startAccessibility(AccessibilityService::BlockingWait wait = AccessibilityService::sleepCallingThread)
    {
        accessibility =
            std::make_unique<AccessibilityService>(desktop, keyboard, pasteboard, copies, shortcuts, std::move(wait));
        return *accessibility;
    }

    Monitor monitors;
    Desktop desktop;
    KeyboardShortcutService shortcuts;
    // The real synthetic keyboard types into the window the desktop names as being in front.
    Keyboard keyboard = makeKeyboard(desktop);
    Board pasteboard;
    // The real clipboard is watched on the X server, the fake one by its changes.
    std::conditional_t<std::is_same_v<Board, FakePasteboard>, FakeClipboardWatch, X11ClipboardWatch> copies =
        makeWatch(pasteboard);
    std::unique_ptr<AccessibilityService> accessibility;

private:
    static auto makeWatch(Board& board)
    {
        if constexpr (std::is_same_v<Board, FakePasteboard>)
            return FakeClipboardWatch(board);
        else
            return X11ClipboardWatch();
    }
    static Keyboard makeKeyboard(Desktop& desktop)
    {
        if constexpr (std::is_constructible_v<Keyboard, Desktop&>)
            return Keyboard(desktop);
        else
            return Keyboard();
    }
};

using FakeKeyboardBundle =
    KeyboardBundle<FakeKeyEventMonitor, FakeDesktopAccessibility, FakeSyntheticKeyboard, FakePasteboard>;
using X11KeyboardBundle = KeyboardBundle<X11KeyEventMonitor, X11Accessibility, XTestKeyboard, ClipboardPasteboard>;
