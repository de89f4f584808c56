#pragma once

#include <QDeadlineTimer>

// Watches who holds the clipboard, for copying through another application: after a copy
// shortcut, its new content is there once that application has taken the clipboard.
class ClipboardWatch {
public:
    virtual ~ClipboardWatch() = default;
    // Changes of the clipboard's holder from now on count.
    virtual void begin() = 0;
    // Waits until another application has taken the clipboard since `begin`; false when none did
    // before the deadline.
    virtual bool waitForNewOwner(QDeadlineTimer deadline) = 0;
    // Whether another application has taken the clipboard since `begin`, or since the change last
    // waited for, without waiting: every change made before the call counts.
    virtual bool hasNewOwner() = 0;
    // Whether the application that took the clipboard, as last seen by the waits, is the one in
    // front, which a copy shortcut went to; another one that took it meanwhile made a copy of the
    // user's own.
    virtual bool newOwnerIsInFront() = 0;
    // Whether the applications holding the clipboard and the selection answer a request before
    // the deadline (true for one nobody, or this program, holds). One that never answers would
    // stall every read.
    virtual bool ownersAnswer(QDeadlineTimer deadline) = 0;
};
