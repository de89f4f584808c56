#pragma once

#include <QStringList>

#include "platform/ContextProbe.h"

// A desktop with one application in front whose reads give scripted answers; it notes which
// reads were asked for.
class FakeContextProbe final : public ContextProbe {
public:
    std::optional<AppInfo> front;
    Answer answer;
    QStringList asked;
    QStringList readable;
    bool clipboardOwnerAnswers = true;

    std::optional<AppInfo> frontmostApp() override { return front; }
    Answer browserAddress(const QString& bundleId, QDeadlineTimer) override { return reply("browser " + bundleId); }
    Answer pdfPath(const QString& bundleId, QDeadlineTimer) override { return reply("pdf " + bundleId); }
    Answer emailContent(const QString& bundleId, QDeadlineTimer) override { return reply("email " + bundleId); }
    bool clipboardAnswers(QDeadlineTimer) override { return clipboardOwnerAnswers; }
    bool canRead(const QString& appName) override { return readable.contains(appName); }

private:
    Answer reply(const QString& read)
    {
        asked.append(read);
        return answer;
    }
};
