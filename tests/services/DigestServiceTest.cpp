// Digests made against the local backend: the items come from its library through the content
// store, the speech from its instant speech endpoint, and a digest plays through the real
// read-aloud output on a null sink of the test session's sound server.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "app/ReadAloudEffects.h"
#include "foundation/Paths.h"
#include "foundation/ScopedXdgHome.h"
#include "foundation/Text.h"
#include "platform/linux/SinkSpeechOutput.h"
#include "services/APIError.h"
#include "services/APIService.h"
#include "services/AutoTaggingService.h"
#include "services/ContentStore.h"
#include "services/DigestError.h"
#include "services/DigestService.h"
#include "services/InstantTTSService.h"
#include "support/FakeActivationSource.h"
#include "support/LogCapture.h"
#include "support/ScopedTimeZone.h"
#include "support/DigestServiceFixture.h"
#include "support/SignInFixture.h"
#include "support/SinkRecorder.h"

namespace {

const QString speechPath = QStringLiteral("/api/tts/instant");

QJsonObject bodyOf(const QJsonValue& journalEntry)
{
    return QJsonDocument::fromJson(journalEntry["body"].toString().toUtf8()).object();
}

// What a signal announced, read back from the service at each announcement.
template <typename Value>
struct Steps {
    template <typename Signal, typename Read>
    Steps(DigestService& service, Signal signal, Read read)
    {
        QObject::connect(&service, signal, [this, &service, read] { seen.append(read(service)); });
    }
    QList<Value> seen;
};

class DigestServiceTest : public DigestServiceFixture {
protected:
    void SetUp() override
    {
        DigestServiceFixture::SetUp();
        // "Now" is the real moment: the backend stamps the items it saves with it.
        clock->setNow(QDateTime::currentDateTimeUtc());
    }

    QString folder() const { return Paths::applicationSupport() + QStringLiteral("/digests"); }
    QStringList filesInFolder() const { return QDir(folder()).entryList(QDir::Files); }

    // Items saved in the backend's library now, loaded back by the content store.
    QList<ContentItem> library()
    {
        for (const char* text : {"Rust ships a new borrow checker. It is faster. Much faster.",
                                 "Markets calm down after the rate cut. Traders wait."}) {
            const auto saved = finish(api->saveTextContent(QString::fromUtf8(text), std::nullopt, "text", std::nullopt));
            EXPECT_TRUE(saved.succeeded());
        }
        EXPECT_TRUE(finish(store->loadContent(true)).succeeded());
        return store->content();
    }

    static ContentItem item(const QString& id, const QString& text)
    {
        ContentItem made;
        made.id = id;
        made.title = QStringLiteral("Title ") + id;
        made.cleanText = text;
        return made;
    }
};

TEST_F(DigestServiceTest, TheDaysItemsBecomeOneSpokenStoredDigestThatPlaysAndIsDeleted)
{
    local.settings.setVoiceStability(0.25);
    local.settings.setVoiceSpeed(1.2);
    const QList<ContentItem> items = library();
    ASSERT_EQ(items.size(), 2);
    Steps<double> progress(*service, &DigestService::generationProgressChanged,
                           [](DigestService& s) { return s.generationProgress(); });
    Steps<bool> generating(*service, &DigestService::isGeneratingChanged,
                           [](DigestService& s) { return s.isGenerating(); });

    const auto made = finish(service->generateDailyDigest(items));
    ASSERT_TRUE(made.succeeded());
    const Digest& digest = *made.value;

    EXPECT_EQ(progress.seen, QList<double>({0, 0.2, 0.9, 1.0, 0}));
    EXPECT_EQ(generating.seen, QList<bool>({true, false}));
    const QJsonArray requests = backend.journal(speechPath);
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject sent = bodyOf(requests.first());
    EXPECT_EQ(sent["text"].toString(), DigestService::briefingScript(items));
    EXPECT_EQ(sent["text"].toString(), digest.script);
    EXPECT_EQ(sent["voiceId"].toString(), local.settings.preferredVoiceId());
    EXPECT_EQ(sent["voiceSettings"].toObject(), VoiceSettings::fromSettings(local.settings).toJson());

    EXPECT_EQ(digest.name, "Daily Digest - " + QLocale().toString(clock->now().toLocalTime().date(), "dddd, MMM d"));
    EXPECT_EQ(digest.itemIds, QStringList({items[0].id, items[1].id}));
    EXPECT_TRUE(digest.isSaved);
    EXPECT_TRUE(!service->saveError().has_value());

    // The file: the stored keys in order, read back by a fresh service.
    ASSERT_EQ(filesInFolder(), QStringList({digest.id + ".json"}));
    QFile file(folder() + u'/' + digest.id + ".json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(stored.keys(), QStringList({"audioURL", "createdAt", "durationEstimate", "id", "itemCount", "itemIds",
                                          "itemTitles", "name", "script", "style", "tags", "totalWords"}));
    EXPECT_EQ(stored["style"], "briefing");
    EXPECT_EQ(stored["createdAt"].toString(), Text::formatIso8601Seconds(clock->now()));
    const auto fresh = makeService();
    ASSERT_EQ(fresh->digests().size(), 1);
    EXPECT_EQ(fresh->digests().first().toJson(), digest.toJson());

    // Playing fetches the audio from the backend through the real read-aloud output.
    SinkRecorder sink(QStringLiteral("kelvora_digest_%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(sink.isReady());
    SinkSpeechOutput reads(sink.device());
    SinkSpeechOutput previews(sink.device());
    ReadAloudEffects effects(engine, reads, previews, speech());
    service->playDigest(digest);
    EXPECT_TRUE(engine.isSpeaking());
    ASSERT_TRUE(service->currentDigest().has_value());
    EXPECT_EQ(service->currentDigest()->id, digest.id);
    const QString media = QUrl(*digest.audioURL).path();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !backend.journal(media).isEmpty(); }, 10000)) << media.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return reads.currentTime() > 0; }, 10000));
    EXPECT_TRUE(engine.isSpeaking());
    engine.stop();

    service->deleteDigest(service->digests().first());
    EXPECT_TRUE(service->digests().isEmpty());
    EXPECT_TRUE(filesInFolder().isEmpty());
    EXPECT_EQ(service->currentDigest()->id, digest.id);
}

TEST_F(DigestServiceTest, AFailedSpeechRequestLeavesNoDigestAndPassesItsErrorOn)
{
    Steps<double> progress(*service, &DigestService::generationProgressChanged,
                           [](DigestService& s) { return s.generationProgress(); });
    const QList<ContentItem> items{item("a", "One. Two.")};
    struct Case {
        const char* name;
        QJsonObject script;
        QString error;
    };
    const QList<Case> cases{
        {"server error", {{"path", speechPath}, {"status", 500}}, "Server error: 500"},
        {"no usable address", {{"path", speechPath}, {"status", 200}, {"body", QJsonObject{{"audioUrl", ""}}}},
         "Invalid response from server"},
        // Last: the second unauthorised reply signs the user out.
        {"unauthorised twice", {{"path", speechPath}, {"status", 401}, {"times", 2}}, "Please log in again"},
    };
    for (const Case& c : cases) {
        progress.seen.clear();
        backend.script(c.script);
        const auto made = finish(service->generateDigest("Mine", items, DigestStyle::FullRead));
        ASSERT_TRUE(made.errorAs<APIError>().has_value()) << c.name;
        EXPECT_EQ(made.errorAs<APIError>()->text(), c.error) << c.name;
        EXPECT_EQ(progress.seen, QList<double>({0, 0.2, 0})) << c.name;
        EXPECT_FALSE(service->isGenerating()) << c.name;
        EXPECT_TRUE(service->digests().isEmpty()) << c.name;
        EXPECT_TRUE(filesInFolder().isEmpty()) << c.name;
    }
}

TEST_F(DigestServiceTest, NothingToSayFailsBeforeAnythingIsPublished)
{
    Steps<double> progress(*service, &DigestService::generationProgressChanged,
                           [](DigestService& s) { return s.generationProgress(); });
    ContentItem old = item("old", "Old news.");
    old.createdAt = "2020-01-01T00:00:00Z";
    const auto noItems = finish(service->generateDigest("Mine", {}, DigestStyle::Briefing));
    const auto notToday = finish(service->generateDailyDigest({old, item("undated", "No date.")}));
    const auto noTag = finish(service->generateTagDigest("Cooking", {old}));
    for (const auto* outcome : {&noItems, &notToday, &noTag}) {
        ASSERT_TRUE(outcome->errorAs<DigestError>().has_value());
        EXPECT_EQ(outcome->errorAs<DigestError>()->description(), "No content available for digest");
    }
    EXPECT_TRUE(progress.seen.isEmpty());
    EXPECT_TRUE(backend.journal(speechPath).isEmpty());
}

// The name's date is the local day of the user's locale, not the day in UTC.
TEST_F(DigestServiceTest, TheDailyDigestIsNamedByTheLocalDateInTheUsersLanguage)
{
    const ScopedTimeZone tokyo("Asia/Tokyo");
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    clock->setNow(QDateTime(QDate(2025, 3, 3), QTime(23, 30), Qt::UTC));
    ContentItem fresh = item("fresh", "Fresh news.");
    fresh.createdAt = "2025-03-03T20:00:00.250Z";

    const auto made = finish(service->generateDailyDigest({fresh}));
    QLocale::setDefault(previous);
    ASSERT_TRUE(made.succeeded());
    EXPECT_EQ(made.value->name, "Daily Digest - Tuesday, Mar 4");
    EXPECT_EQ(made.value->style, DigestStyle::Briefing);
}

TEST_F(DigestServiceTest, ATagDigestSummarisesTheFirstTenItemsOfTheTagWhateverItsCase)
{
    QList<ContentItem> items;
    for (int i = 0; i < 12; ++i) {
        ContentItem one = item(QString::number(i), "Sentence one. Two. Three. Four. Five.");
        one.aiTags = QStringList({i % 2 ? "AI" : "Ai"});
        items.append(one);
        items.append(item("other" + QString::number(i), "Nothing to see."));
    }
    const auto made = finish(service->generateTagDigest("ai", items));
    ASSERT_TRUE(made.succeeded());
    EXPECT_EQ(made.value->name, "ai Digest");
    EXPECT_EQ(made.value->style, DigestStyle::Summary);
    EXPECT_EQ(made.value->itemIds, QStringList({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    QStringList tags = made.value->tags;
    tags.sort();
    EXPECT_EQ(tags, QStringList({"AI", "Ai"}));
    QList<ContentItem> firstTen;
    for (int i = 0; i < 20; i += 2)
        firstTen.append(items[i]);
    EXPECT_EQ(bodyOf(backend.journal(speechPath).first())["text"].toString(), DigestService::summaryScript(firstTen));
}

TEST_F(DigestServiceTest, ADigestThatCannotBeWrittenIsListedUnsavedWithASaveError)
{
    QDir(folder()).removeRecursively();
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSignalSpy failed(service.get(), &DigestService::saveFailed);
    QSignalSpy saved(service.get(), &DigestService::saved);

    const auto unsaved = finish(service->generateDigest("Mine", {item("a", "One.")}, DigestStyle::Briefing));
    ASSERT_TRUE(unsaved.succeeded());
    EXPECT_FALSE(unsaved.value->isSaved);
    ASSERT_EQ(service->digests().size(), 1);
    EXPECT_FALSE(service->digests().first().isSaved);
    EXPECT_TRUE(service->saveError()->startsWith(
        "This digest could not be saved and will be gone after a restart: "));
    EXPECT_FALSE(log.withPrefix("[DigestService] Failed to save digest: ").isEmpty());
    // The user hears of it through the data folder's saves.
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.first().first(), Paths::applicationSupport());

    // The next digest that is written clears the error; the unsaved one stays listed.
    QFile::remove(folder());
    QDir().mkpath(folder());
    const auto next = finish(service->generateDigest("Next", {item("b", "Two.")}, DigestStyle::Briefing));
    ASSERT_TRUE(next.succeeded());
    EXPECT_TRUE(next.value->isSaved);
    EXPECT_FALSE(service->saveError().has_value());
    EXPECT_EQ(service->digests().size(), 2);
    EXPECT_EQ(filesInFolder(), QStringList({next.value->id + ".json"}));
    EXPECT_EQ(saved.size(), 1);
}

TEST_F(DigestServiceTest, OverlappingGenerationsStayGeneratingUntilBothEnd)
{
    // The first speech reply is held back, so the second generation ends first.
    backend.script({{"method", "POST"}, {"path", speechPath}, {"delayMs", 1500}});
    Steps<bool> generating(*service, &DigestService::isGeneratingChanged,
                           [](DigestService& s) { return s.isGenerating(); });
    auto first = service->generateDigest("First", {item("a", "One.")}, DigestStyle::Briefing);
    auto second = service->generateDigest("Second", {item("b", "Two.")}, DigestStyle::Summary);
    EXPECT_TRUE(finish(std::move(second)).succeeded());
    EXPECT_TRUE(finish(std::move(first)).succeeded());

    // Whichever ends first, the service is generating until the last one ends.
    EXPECT_EQ(generating.seen, QList<bool>({true, true, true, false}));
    EXPECT_EQ(service->generationProgress(), 0);
    EXPECT_EQ(service->digests().size(), 2);
}

} // namespace
