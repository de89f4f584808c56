#pragma once

#include <QStringList>
#include <functional>

#include "platform/ContextProbe.h"

// A desktop with one application in front whose reads give scripted answers; it notes which
// reads were asked for.
class FakeContextProbe final : public ContextProbe {
public:
    std::optional<AppInfo> front;
    Answer answer;
    // What the browser's page has highlighted, copied along with its address when asked for.
    std::optional<QString> highlightedText;
    QStringList asked;
    QStringList readable;
    bool clipboardOwnerAnswers = true;
    bool needsAccess = true;
    // Called while the look waits for the user to let go of the shortcut; false: still held.
    std::function<bool()> keysReleased = [] { return true; };
    // The time the last read was given.
    std::optional<qint64> readTimeMs;

    bool waitForHeldKeysToBeReleased(QDeadlineTimer) override { return keysReleased(); }
    bool failedReadsNeedAccess() const override { return needsAccess; }
    std::optional<AppInfo> frontmostApp() override { return front; }
    Answer browserAddress(const QString& bundleId, QDeadlineTimer deadline,
                          std::optional<QString>* highlighted) override
    {
        if (highlighted) {
            asked.append("highlighted text");
            *highlighted = highlightedText;
        }
        return reply("browser " + bundleId, deadline);
    }
    Answer pdfPath(const QString& bundleId, QDeadlineTimer deadline) override { return reply("pdf " + bundleId, deadline); }
    Answer emailContent(const QString& bundleId, QDeadlineTimer deadline) override
    {
        return reply("email " + bundleId, deadline);
    }
    bool clipboardAnswers(QDeadlineTimer) override { return clipboardOwnerAnswers; }
    bool canRead(const QString& appName) override { return readable.contains(appName); }

private:
    Answer reply(const QString& read, QDeadlineTimer deadline)
    {
        asked.append(read);
        readTimeMs = deadline.remainingTime();
        return answer;
    }
};
