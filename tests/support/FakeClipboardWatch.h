#pragma once

#include "platform/ClipboardWatch.h"
#include "support/FakePasteboard.h"

// The clipboard counts as taken when something was put on the fake pasteboard since `begin`.
class FakeClipboardWatch final : public ClipboardWatch {
public:
    explicit FakeClipboardWatch(const FakePasteboard& pasteboard) : m_pasteboard(pasteboard) {}

    void begin() override { m_changesAtBegin = m_pasteboard.changes; }
    bool waitForNewOwner(QDeadlineTimer deadline) override
    {
        waitLimits.append(deadline.remainingTime());
        return m_pasteboard.changes != m_changesAtBegin;
    }
    // Each change of the fake is seen by the wait alone.
    bool hasNewOwner() override { return false; }
    bool newOwnerIsInFront() override { return copiedInFront; }
    bool ownersAnswer(QDeadlineTimer) override { return answers; }

    bool answers = true;
    // Whether what was put on the pasteboard came from the application in front.
    bool copiedInFront = true;
    // The time left to each wait when it began, in milliseconds.
    QList<qint64> waitLimits;

private:
    const FakePasteboard& m_pasteboard;
    int m_changesAtBegin = 0;
};
