#pragma once

#include <optional>

#include "platform/Pasteboard.h"

// Keeps the user's clipboard theirs after it was lent to the application in front for a copy
// that came too late to be waited for: the application may still make it afterwards, over the
// content that was given back. Main thread only.
class LateCopyWatch {
public:
    virtual ~LateCopyWatch() = default;
    // For a while, a copy made by the application in front is undone by putting `userContents`
    // back. Replaces an earlier watch.
    virtual void watchFront(Pasteboard::Contents userContents) = 0;
    // Ends the watch, for a new loan of the clipboard; while one ran, what the clipboard is to
    // hold, as it may hold a late copy not yet undone.
    virtual std::optional<Pasteboard::Contents> endWatch() = 0;
};
