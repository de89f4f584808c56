#pragma once

#include <optional>

#include "platform/Pasteboard.h"

// Keeps the user's clipboard theirs after it was lent to the application in front for a copy
// that came too late to be waited for: the application may still make it afterwards, over the
// content that was given back. Where the desktop keeps the user's selection apart from the
// clipboard, the same watch keeps it from the application's copy. Main thread only.
class LateCopyWatch {
public:
    virtual ~LateCopyWatch() = default;
    // For a while, a copy made by the application in front is undone by putting `userContents`
    // back. Replaces an earlier watch.
    virtual void watchFront(Pasteboard::Contents userContents) = 0;
    // The same with what is held now, or what a watch under way keeps: from now on, before the
    // copy, the application in front taking it is undone.
    virtual void guardFront() = 0;
    // Ends the watch, for a new loan of the clipboard; while one ran, what the clipboard is to
    // hold, as it may hold a late copy not yet undone.
    virtual std::optional<Pasteboard::Contents> endWatch() = 0;
};
