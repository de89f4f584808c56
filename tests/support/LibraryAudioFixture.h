#pragma once

#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <memory>

#include "services/APIService.h"
#include "services/AudioPlayerService.h"
#include "support/SignInFixture.h"
#include "support/VirtualWait.h"

// A signed-in backend client of the local backend, in virtual time, for the library's audio
// player; the positions the backend was sent are read back from its journal.
class LibraryAudioFixture : public SignInFixture {
protected:
    void SetUp() override
    {
        SignInFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(waitUntilReady());
        ASSERT_FALSE(signIn().isEmpty());
        api = std::make_unique<APIService>(network, *auth, backend.baseUrl());
    }

    // The positions sent to the backend, as (audio id, whole seconds), in the order they arrived.
    QList<QPair<QString, qint64>> savedPositions()
    {
        QList<QPair<QString, qint64>> saved;
        for (const QJsonValue& entry : backend.journal()) {
            const QString path = entry["path"].toString();
            if (entry["method"] != QLatin1String("PATCH") || !path.startsWith(QLatin1String("/api/audio/")))
                continue;
            const QJsonDocument body = QJsonDocument::fromJson(entry["body"].toString().toUtf8());
            saved.append({path.mid(11), body["playbackPosition"].toInteger(-1)});
        }
        return saved;
    }
    // Waits until `count` positions have arrived; they, or what arrived by then.
    QList<QPair<QString, qint64>> waitForSavedPositions(qsizetype count)
    {
        QList<QPair<QString, qint64>> saved;
        static_cast<void>(QTest::qWaitFor([&] { return (saved = savedPositions()).size() >= count; }, 10000));
        return saved;
    }

    // The id of the speech of an article the backend fetched, which it has made already.
    QString articleAudio()
    {
        const TaskOutcome<ContentItem> article =
            finish(api->fetchURLContent(QStringLiteral("https://example.com/articles/reading-slowly")));
        EXPECT_TRUE(article.succeeded());
        if (!article.succeeded())
            return {};
        const TaskOutcome<QList<AudioItem>> audio = finish(api->fetchAudioList(article.value->id));
        EXPECT_TRUE(audio.succeeded() && audio.value->size() == 1);
        if (!audio.succeeded() || audio.value->isEmpty())
            return {};
        EXPECT_EQ(audio.value->first().status, QStringLiteral("completed"));
        return audio.value->first().id;
    }

    // Runs the event loop, the virtual clock moving one tick of the player's position at a time,
    // until `done` holds. Playback on the test session's null sink may stall for two seconds
    // after it starts.
    bool waitFor(const std::function<bool()>& done, int ms = 20000)
    {
        return waitAdvancing(*clock, AudioPlayerService::positionIntervalMs, done, ms);
    }

    std::unique_ptr<APIService> api;
};
