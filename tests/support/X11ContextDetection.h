#pragma once

#include <QClipboard>

#include "foundation/MainThread.h"
#include "platform/linux/ClipboardPasteboard.h"
#include "platform/linux/LateCopyGuard.h"
#include "platform/linux/X11Accessibility.h"
#include "platform/linux/X11ClipboardWatch.h"
#include "platform/linux/X11ContextProbe.h"
#include "platform/linux/XTestKeyboard.h"
#include "platform/linux/XcbConnection.h"
#include "platform/linux/XcbHotkeyRegistrar.h"
#include "services/AccessibilityService.h"
#include "services/ContextDetectionService.h"

// Context detection wired to the real X11 desktop as the program wires it: the probe, the hotkey
// grab it ends, both selections, the clipboard watch and the guards against late copies. The
// selection is read on the main thread unless a test passes its own reader.
struct X11ContextDetection {
    explicit X11ContextDetection(ContextDetectionService::SelectionReader reader = {})
        : service(probe, reader ? std::move(reader) : [this](bool) { return selectedTextOnMainThread(); }, clipboard)
    {
    }

    std::optional<QString> selectedTextOnMainThread()
    {
        std::optional<QString> text;
        runOnMainThread([&] { text = desktop.selectedText(); });
        return text;
    }

    X11Accessibility desktop;
    XTestKeyboard keyboard{desktop};
    XcbHotkeyRegistrar hotkeys;
    X11ClipboardWatch watch;
    ClipboardPasteboard clipboard;
    ClipboardPasteboard selection{QClipboard::Selection};
    XcbConnection guardConnection;
    LateCopyGuard lateCopies{guardConnection, clipboard};
    LateCopyGuard lateSelections{guardConnection, selection, QClipboard::Selection};
    // How long an application may take to copy its selection.
    int copyWaitLimitMs = AccessibilityService::copyWaitLimitMs;
    X11ContextProbe probe{keyboard,   hotkeys,    watch,          clipboard,
                          selection,  lateCopies, lateSelections, [this] { return copyWaitLimitMs; }};
    ContextDetectionService service;
};
