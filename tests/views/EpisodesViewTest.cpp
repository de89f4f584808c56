/*
 * Tests the Podcasts page's model, its detail sheet and its create sheet against a local backend,
 * with timers moved by hand on a virtual clock. Starting a generation marks the episode, posts a
 * request and then polls the podcast's status at a fixed interval; the end of the run clears the
 * mark, and an end status also reloads the podcasts. The sheets work through the page, which holds
 * the marks, the selection and the open sheets, while the store holds the lists. The tests script
 * backend replies and then read the page, the store, the log and the backend's journal of
 * requests. Since network replies arrive in real time but polls in virtual time, a test has to let
 * one finish before it moves the other.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

#include "services/APIService.h"
#include "services/AudioPlayerService.h"
#include "services/AutoTaggingService.h"
#include "services/ContentStore.h"
#include "support/CheckedModel.h"
#include "support/ContentStoreFixture.h"
#include "support/FakeMediaPlayer.h"
#include "support/IdsOf.h"
#include "support/LogCapture.h"
#include "support/NetworkAnswers.h"
#include "views/podcasts/CreateEpisodeSheet.h"
#include "views/podcasts/EpisodeDetailSheet.h"
#include "views/podcasts/EpisodesView.h"

namespace {

using StateArea = EpisodesView::StateArea;

// The Podcasts page's model over a signed-in user of the local backend, in virtual time.
class EpisodesViewTest : public ContentStoreFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ContentStoreFixture::SetUp());
        player = std::make_unique<AudioPlayerService>(*api, players.factory());
        view = std::make_unique<EpisodesView>(*clock);
        view->setStore(store.get());
        view->setApi(api.get());
        view->setAudioPlayer(player.get());
        // Attached before any row exists, so that it sees the first load as well. It watches the
        // model that view hands out and therefore has to go before view; being declared last gives
        // that order.
        checked = std::make_unique<CheckedModel>(view->episodes());
    }

    // A library item to build episodes from; its id.
    QString saveSource(const QString& title = QStringLiteral("Source"))
    {
        const auto saved = finish(api->saveTextContent(title + QStringLiteral(" text"), title, "text", std::nullopt));
        // A fatal assertion cannot stand in a function that returns a value, so a failed save is
        // recorded here and an empty id is returned.
        EXPECT_TRUE(saved.succeeded());
        return saved.value ? saved.value->id : QString();
    }
    // `count` episodes on the backend; their ids as it lists them, newest first.
    QStringList seedEpisodes(int count)
    {
        // All the episodes share one source, as these tests need the number of episodes and not
        // their content.
        const QString source = saveSource();
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            const auto created = finish(api->createEpisode(QStringLiteral("Episode %1").arg(i), {source}));
            EXPECT_TRUE(created.succeeded());
            if (created.value)
                ids.prepend(created.value->id);
        }
        return ids;
    }
    void loadEpisodes()
    {
        finish(store->loadEpisodes(true));
        finish(store->loadPodcasts(true));
    }
    const EpisodeItem& episode(int index) { return store->episodes().at(index); }

    // Requests to `path` with `method` so far.
    qsizetype requests(const QString& method, const QString& path)
    {
        qsizetype count = 0;
        // The comparison adds 1 or 0. Filtering by method matters because listing and creating
        // episodes use the same path.
        for (const QJsonValue& entry : backend.journal(path))
            count += entry["method"].toString() == method;
        return count;
    }
    qsizetype statusPolls(const QString& podcastId)
    {
        return requests("GET", QStringLiteral("/api/podcasts/") + podcastId);
    }
    // Lets the page's requests end and what it does with their answers happen.
    void settle()
    {
        // The order counts: first the replies arrive, then the store ends its loads, and the last
        // round of events runs what was queued in answer to them.
        ASSERT_TRUE(waitUntilAnswered(network));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isLoadingEpisodes() && !store->isLoadingPodcasts(); }, 10000));
        QCoreApplication::processEvents();
    }
    // Moves the clock by one poll interval and waits until that poll has been answered and handled.
    void nextPoll(const QString& podcastId)
    {
        // Taken before the clock moves, so the wait below sees the new request and not an earlier
        // one.
        const qsizetype before = statusPolls(podcastId);
        clock->advance(EpisodesView::pollIntervalMs);
        ASSERT_TRUE(QTest::qWaitFor([&] { return statusPolls(podcastId) > before; }, 10000));
        // The reply must be handled before the next step of the clock. The run waits for its next
        // poll only after that, so an earlier step would go by without a request.
        ASSERT_NO_FATAL_FAILURE(settle());
    }
    // The generation request's reply names this podcast.
    void scriptStart(const QString& podcastId)
    {
        backend.script({{"method", "POST"}, {"path", "/api/podcasts/generate"}, {"status", 202},
                        {"body", QJsonObject{{"podcastId", podcastId}, {"audioId", "audio-" + podcastId}}}});
    }
    // The reply is used for the given number of requests. Scripts for the same path are used up in
    // the order they were added, so two calls can describe "processing" followed by "ready".
    void scriptStatus(const QString& podcastId, const QJsonValue& body, int times, int status = 200)
    {
        backend.script({{"method", "GET"}, {"path", "/api/podcasts/" + podcastId}, {"status", status},
                        {"body", body}, {"times", times}});
    }
    static QJsonObject statusBody(const QJsonValue& status)
    {
        QJsonObject podcast{{"id", "p1"}};
        // An undefined value leaves the key out altogether, which is the "no status" case. The
        // fixed id "p1" is no hindrance, since a run goes by the status and not by the id in the
        // reply.
        if (!status.isUndefined())
            podcast.insert("status", status);
        return {{"podcast", podcast}};
    }

    FakeMediaPlayers players;
    std::unique_ptr<AudioPlayerService> player;
    std::unique_ptr<EpisodesView> view;
    // Every change of the page's rows is checked as it happens.
    std::unique_ptr<CheckedModel> checked;
};

} // namespace

TEST_F(EpisodesViewTest, AGenerationPollsAtFiveSecondStepsUntilReadyThenShowsThePodcastUnderItsEpisode)
{
    seedEpisodes(2);
    loadEpisodes();
    // A copy, because the run ends with a reload and the item is still needed after that.
    const EpisodeItem target = episode(1);
    QSignalSpy marks(view.get(), &EpisodesView::generatingChanged);

    view->startPodcastGeneration(target);
    EXPECT_TRUE(view->isGenerating(target.id));
    ASSERT_NO_FATAL_FAILURE(settle());
    const QJsonArray starts = backend.journal("/api/podcasts/generate");
    ASSERT_EQ(starts.size(), 1);
    // Whole objects are compared, so an extra or a missing field in the request fails the test
    // too.
    EXPECT_EQ(QJsonDocument::fromJson(starts[0]["body"].toString().toUtf8()).object(),
              QJsonObject({{"episodeId", target.id}, {"style", "conversational"}, {"duration", "medium"},
                           {"hosts", QJsonObject{{"primary", "sarah"}, {"secondary", "mike"}}}}));
    const auto made = finish(api->fetchPodcasts(std::nullopt));
    ASSERT_TRUE(made.succeeded() && made.value->size() == 1);
    const QString podcastId = made.value->first().id;
    // Counted after the direct fetch above, which is itself a GET of this path; the run's single
    // reload can then be told apart.
    const qsizetype podcastLists = requests("GET", "/api/podcasts");

    // No request before the five seconds are up.
    clock->advance(EpisodesView::pollIntervalMs - 1);
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(statusPolls(podcastId), 0);
    // The backend's podcast is ready at the third status request.
    clock->advance(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusPolls(podcastId) == 1; }, 10000)) << podcastId.toStdString();
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_TRUE(view->isGenerating(target.id));
    ASSERT_NO_FATAL_FAILURE(nextPoll(podcastId));
    EXPECT_TRUE(view->isGenerating(target.id));
    ASSERT_NO_FATAL_FAILURE(nextPoll(podcastId));

    EXPECT_FALSE(view->isGenerating(target.id));
    // One signal when the mark is set and one when it is cleared; the polls in between give none.
    EXPECT_EQ(marks.size(), 2);
    EXPECT_EQ(requests("GET", "/api/podcasts"), podcastLists + 1);
    const QList<PodcastItem> shown = view->episodes()->podcastsOf(target.id);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].id, podcastId);
    EXPECT_TRUE(shown[0].isPlayable());
    // The podcast appears under the episode it was made for and not under its neighbour.
    EXPECT_TRUE(view->episodes()->podcastsOf(episode(0).id).isEmpty());
    // Nothing more is asked once the run has ended.
    clock->advance(60 * EpisodesView::pollIntervalMs);
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(statusPolls(podcastId), 3);

    // Playing it plays its stored audio, not the podcast itself.
    view->playPodcastWithId(podcastId);
    // The audio is fetched before a media player is made, so playback shows only after a wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !players.made.isEmpty(); }, 10000));
    EXPECT_EQ(player->currentAudioId(), shown[0].audio->id);
    EXPECT_EQ(requests("GET", "/api/audio/" + shown[0].audio->id), 1);
}

// How a run ends when the backend's status replies are scripted: after how many status requests,
// whether the podcasts are reloaded, and what is logged.
TEST_F(EpisodesViewTest, ARunEndsOnlyAtAnExactEndStatusOrAfterSixtyAttempts)
{
    struct Case {
        const char* name;
        QJsonObject body;
        int status;
        qsizetype requests;
        bool reloads;
        QString logLine;
    };
    // The status is compared exactly, so "Ready" does not end a run. A reply without a status, one
    // that cannot be decoded and a 503 each use up an attempt and let the run go on to its
    // sixtieth. "failed" ends it at the first poll and still reloads the podcasts.
    const QList<Case> cases{
        {"a case variant of ready", statusBody("Ready"), 200, 60, false, {}},
        {"processing for ever", statusBody("processing"), 200, 60, false, {}},
        {"no status", statusBody(QJsonValue::Undefined), 200, 60, false, {}},
        {"failed at once", statusBody("failed"), 200, 1, true, {}},
        {"an undecodable reply", QJsonObject{{"podcast", "nope"}}, 200, 60, false, {}},
        {"a failing poll", QJsonObject{{"error", "busy"}}, 503, 60, false, "[Episodes] Poll error: serverError(503)"},
    };
    seedEpisodes(1);
    loadEpisodes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a podcast id of its own, such as "pod-failed-at-once", so its scripts and
        // its request count do not mix with those of the case before.
        const QString podcastId = QStringLiteral("pod-%1").arg(c.name).replace(' ', '-');
        scriptStart(podcastId);
        // Sixty replies cover the longest possible run, so the backend's own answer for this id
        // never comes into play.
        scriptStatus(podcastId, c.body, 60, c.status);
        const qsizetype lists = requests("GET", "/api/podcasts");
        LogCapture log;

        view->startPodcastGeneration(episode(0));
        ASSERT_NO_FATAL_FAILURE(settle());
        // The bound stops the loop if the mark is never cleared; a run that ends early leaves it
        // through the second condition.
        for (int attempt = 0; attempt < 60 && view->isGenerating(episode(0).id); ++attempt)
            ASSERT_NO_FATAL_FAILURE(nextPoll(podcastId));

        EXPECT_FALSE(view->isGenerating(episode(0).id));
        EXPECT_EQ(statusPolls(podcastId), c.requests);
        EXPECT_EQ(requests("GET", "/api/podcasts"), lists + (c.reloads ? 1 : 0));
        if (!c.logLine.isEmpty()) {
            // Each failed poll writes its own line, so the 503 case has to log sixty of them.
            EXPECT_EQ(log.withPrefix("[Episodes]").count(c.logLine), c.requests);
        }
        // Nothing is asked after the run's end.
        clock->advance(2 * EpisodesView::pollIntervalMs);
        ASSERT_NO_FATAL_FAILURE(settle());
        EXPECT_EQ(statusPolls(podcastId), c.requests);
    }
}

TEST_F(EpisodesViewTest, AFailedStartClearsTheMarkAtOnceAndPollsNothing)
{
    struct Case {
        const char* name;
        QJsonObject script;
        QString logLine;
    };
    const QList<Case> cases{
        {"a server error", {{"status", 500}, {"body", QJsonObject{{"error", "down"}}}},
         "[Episodes] Generation failed: serverError(500)"},
        {"a reply without a podcast id", {{"status", 202}, {"body", QJsonObject{{"audioId", "a1"}}}},
         "[Episodes] Generation failed: decodingError"},
    };
    seedEpisodes(1);
    loadEpisodes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases hold just what differs between the replies; the method and the path are added
        // to a copy, as the case itself is const.
        QJsonObject script = c.script;
        script.insert("method", "POST");
        script.insert("path", "/api/podcasts/generate");
        backend.script(script);
        LogCapture log;

        view->startPodcastGeneration(episode(0));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isGenerating(episode(0).id); }, 10000));
        const QStringList lines = log.withPrefix("[Episodes]");
        // Exactly one line: the failed start is reported once, and no poll error follows it.
        ASSERT_EQ(lines.size(), 1);
        // Compared by its beginning, so further detail after the error's name is allowed.
        EXPECT_TRUE(lines[0].startsWith(c.logLine)) << lines[0].toStdString();
        clock->advance(2 * EpisodesView::pollIntervalMs);
        ASSERT_NO_FATAL_FAILURE(settle());
        for (const QJsonValue& entry : backend.journal())
            EXPECT_FALSE(entry["path"].toString().startsWith("/api/podcasts/pod")) << entry["path"].toString().toStdString();
    }
}

TEST_F(EpisodesViewTest, AHungStatusRequestEndsAtTheTimeoutAndCountsAsAnAttempt)
{
    seedEpisodes(1);
    loadEpisodes();
    scriptStart("pod-hung");
    // Held back far beyond the client's timeout; the clock is virtual, so the client gives up first.
    backend.script({{"method", "GET"}, {"path", "/api/podcasts/pod-hung"}, {"delayMs", 600000}});
    // Waits behind the delayed script and answers the second status request.
    backend.script({{"method", "GET"}, {"path", "/api/podcasts/pod-hung"}, {"status", 200}, {"body", statusBody("ready")}});
    LogCapture log;

    view->startPodcastGeneration(episode(0));
    ASSERT_NO_FATAL_FAILURE(settle());
    clock->advance(EpisodesView::pollIntervalMs);
    // The request has to be under way before the clock jumps, since the client's timeout runs on
    // the same virtual time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusPolls("pod-hung") == 1; }, 10000));
    clock->advance(60000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.withPrefix("[Episodes] Poll error").isEmpty(); }, 10000));
    // The timeout is logged like any other failed poll and does not end the run, so the mark is
    // still there.
    EXPECT_TRUE(view->isGenerating(episode(0).id));
    ASSERT_NO_FATAL_FAILURE(nextPoll("pod-hung"));
    EXPECT_FALSE(view->isGenerating(episode(0).id));
}

// Each run keeps and clears its own mark: a second episode stays marked while its run polls, and
// a second start for a running episode sends nothing.
TEST_F(EpisodesViewTest, TwoEpisodesGenerateAtOnceEachWithItsOwnMark)
{
    seedEpisodes(2);
    loadEpisodes();
    // Copies again: the reload at the end of the first run must not affect the items used for the
    // rest of the test.
    const EpisodeItem first = episode(0);
    const EpisodeItem second = episode(1);
    scriptStart("pod-a");
    scriptStart("pod-b");
    scriptStatus("pod-a", statusBody("ready"), 1);
    scriptStatus("pod-b", statusBody("processing"), 1);
    scriptStatus("pod-b", statusBody("ready"), 1);

    view->startPodcastGeneration(first);
    ASSERT_NO_FATAL_FAILURE(settle());
    view->startPodcastGeneration(second);
    // The first episode is still marked, so this start is dropped before it reaches the network;
    // the count of two requests below shows it.
    view->startPodcastGeneration(first);
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(requests("POST", "/api/podcasts/generate"), 2);
    EXPECT_EQ(view->generatingPodcastFor(), QSet<QString>({first.id, second.id}));

    // Both runs wait on the same clock, so this step also brings the first poll of "pod-b", which
    // uses up its "processing" reply. That leaves "ready" for the next step.
    ASSERT_NO_FATAL_FAILURE(nextPoll("pod-a"));
    EXPECT_FALSE(view->isGenerating(first.id));
    EXPECT_TRUE(view->isGenerating(second.id));
    // Row 1 is the second episode; the model's role has to agree with the page's set of marks.
    EXPECT_TRUE(view->episodes()->index(1).data(EpisodeListModel::IsGeneratingRole).toBool());
    // Its sheet keeps Generate disabled while its run still polls.
    EpisodeDetailSheet sheet(second, view.get(), api.get(), player.get());
    EXPECT_TRUE(sheet.isGenerating());
    EpisodeDetailSheet other(first, view.get(), api.get(), player.get());
    EXPECT_FALSE(other.isGenerating());

    ASSERT_NO_FATAL_FAILURE(nextPoll("pod-b"));
    EXPECT_FALSE(view->isGenerating(second.id));
    // The sheet was built while the run was going, so it follows the page's mark and does not keep
    // the value from its construction.
    EXPECT_FALSE(sheet.isGenerating());
}

TEST_F(EpisodesViewTest, ARunEndsQuietlyWhenThePageGoes)
{
    seedEpisodes(1);
    loadEpisodes();
    scriptStart("pod-gone");
    view->startPodcastGeneration(episode(0));
    ASSERT_NO_FATAL_FAILURE(settle());
    LogCapture log;
    // Released before the page, because it watches the page's model.
    checked.reset();
    view.reset();

    clock->advance(10 * EpisodesView::pollIntervalMs);
    ASSERT_NO_FATAL_FAILURE(settle());
    // Ten intervals have gone by without a status request, so the destroyed page's run did not
    // resume.
    EXPECT_EQ(statusPolls("pod-gone"), 0);
    EXPECT_TRUE(log.withPrefix("[Episodes]").isEmpty());
    // The wait for the next poll has been taken off the scheduler too, not just left without
    // effect.
    EXPECT_EQ(clock->pendingCount(), 0);
}

// A refresh reports its own loads' failures, not an error the store kept from before.
TEST_F(EpisodesViewTest, RefreshShowsOnlyItsOwnFailuresAndRetryBringsTheListBack)
{
    seedEpisodes(2);
    loadEpisodes();
    // The content load fails first to leave an error in the store. The refresh below loads other
    // lists and must not pick it up.
    backend.script({{"method", "GET"}, {"path", "/api/content"}, {"status", 500}});
    finish(store->loadContent(true));
    ASSERT_FALSE(store->errorMessage().isEmpty());

    view->requestRefresh();
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(view->errorMessage(), std::nullopt);
    EXPECT_EQ(view->stateArea(), StateArea::List);

    // This failure is scripted for one request, so the retry further down gets the normal list.
    backend.script({{"method", "GET"}, {"path", "/api/episodes"}, {"status", 500}});
    view->requestRefresh();
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(view->errorMessage(), QStringLiteral("Server error: 500"));
    EXPECT_EQ(view->stateArea(), StateArea::Error);

    view->requestRefresh();
    // The old error is cleared as soon as the refresh is asked for, before any reply has come.
    EXPECT_EQ(view->errorMessage(), std::nullopt);
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(view->stateArea(), StateArea::List);
    EXPECT_EQ(store->episodes().size(), 2);
}

TEST_F(EpisodesViewTest, TheStateAreaFollowsTheStoreAndTheErrorMessage)
{
    // Nothing listed, nothing loading: the empty state.
    EXPECT_EQ(view->stateArea(), StateArea::Empty);
    // Empty while only the podcasts load: loading.
    backend.script({{"method", "GET"}, {"path", "/api/podcasts"}, {"delayMs", 300}});
    // The load starts with the call and the task is kept, so the delayed reply leaves a moment in
    // which the loading state can be seen.
    auto podcasts = store->loadPodcasts(true);
    EXPECT_EQ(view->stateArea(), StateArea::Loading);
    finish(std::move(podcasts));
    seedEpisodes(1);
    loadEpisodes();
    // A load running under a listed episode keeps the list.
    backend.script({{"method", "GET"}, {"path", "/api/episodes"}, {"delayMs", 300}});
    auto episodes = store->loadEpisodes(true);
    EXPECT_EQ(view->stateArea(), StateArea::List);
    finish(std::move(episodes));
    // An error hides a non-empty list.
    backend.script({{"method", "GET"}, {"path", "/api/podcasts"}, {"status", 500}});
    view->requestRefresh();
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(view->stateArea(), StateArea::Error);
}

TEST_F(EpisodesViewTest, OnlyRowsNearTheEndAskForTheNextPageAndOnlyOnce)
{
    seedEpisodes(25);
    loadEpisodes();
    // The store loads pages of 20, so five of the 25 episodes are left for the second page.
    ASSERT_EQ(store->episodes().size(), 20);
    // Index 16 is the last row that asks for nothing. With 20 rows listed, the request starts at
    // 17, that is, within the last three.
    for (int index : {0, 10, 16}) {
        view->loadMoreIfNeeded(index);
        EXPECT_FALSE(store->isLoadingMoreEpisodes()) << index;
    }
    // All three rows qualify, but they ask before a reply can arrive, so the second and third
    // calls meet a running load and add no request.
    view->loadMoreIfNeeded(17);
    view->loadMoreIfNeeded(18);
    view->loadMoreIfNeeded(19);
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isLoadingMoreEpisodes(); }, 10000));
    QStringList offsets;
    for (const QJsonValue& entry : backend.journal("/api/episodes"))
        if (entry["method"] == "GET")
            offsets.append(QUrlQuery(entry["query"].toString()).queryItemValue("offset"));
    // The first page was read from offset 0 and the next from 20; a repeated request would show as
    // another "20".
    EXPECT_EQ(offsets, QStringList({"0", "20"}));
    EXPECT_EQ(store->episodes().size(), 25);
    EXPECT_FALSE(store->hasMoreEpisodes());
    // No more pages: the end of the list starts nothing.
    view->loadMoreIfNeeded(24);
    EXPECT_FALSE(store->isLoadingMoreEpisodes());
}

// Deleting lowers the store's paging position, so the episode after the first page is still listed.
TEST_F(EpisodesViewTest, ADeletedEpisodeLeavesTheRestToTheNextPage)
{
    const QStringList ids = seedEpisodes(25);
    loadEpisodes();
    view->selectEpisode(4);
    // The page hands over a sheet that the caller has to delete, hence the unique_ptr.
    auto sheet = std::unique_ptr<EpisodeDetailSheet>(view->makeDetailSheet());
    QSignalSpy dismissed(sheet.get(), &EpisodeDetailSheet::dismiss);

    finish(sheet->deleteEpisode());
    EXPECT_EQ(dismissed.size(), 1);
    // The page closes the sheet itself once its episode has been deleted.
    EXPECT_FALSE(view->showingDetailSheet());
    EXPECT_FALSE(idsOf(store->episodes()).contains(ids[4]));
    // After the delete the store holds 19 episodes and the backend 24. The one formerly at index
    // 20 is now at 19, so the next page has to start at offset 19; starting at 20 would leave that
    // episode out.
    finish(store->loadMoreEpisodes());

    QStringList expected = ids;
    expected.removeAt(4);
    EXPECT_EQ(idsOf(store->episodes()), expected);
}

TEST_F(EpisodesViewTest, AFailedDeleteKeepsTheSheetAndALateDeleteLeavesAnotherSelectionAlone)
{
    const QStringList ids = seedEpisodes(2);
    loadEpisodes();
    view->selectEpisode(0);
    auto sheet = std::unique_ptr<EpisodeDetailSheet>(view->makeDetailSheet());
    QSignalSpy dismissed(sheet.get(), &EpisodeDetailSheet::dismiss);
    // Scripted for one request, so the sheet can try the same delete again below.
    backend.script({{"method", "DELETE"}, {"path", "/api/episodes/" + ids[0]}, {"status", 500}});
    LogCapture log;

    finish(sheet->deleteEpisode());
    EXPECT_EQ(log.withPrefix("[EpisodeDetail]"), QStringList({"[EpisodeDetail] Delete failed: serverError(500)"}));
    // A failed delete changes nothing: the sheet stays open, the selection is kept and both
    // episodes remain listed.
    EXPECT_TRUE(dismissed.isEmpty());
    EXPECT_EQ(view->selectedEpisodeId(), ids[0]);
    EXPECT_EQ(store->episodes().size(), 2);

    // The sheet closes and another opens before the delete ends: the page still drops the episode.
    backend.script({{"method", "DELETE"}, {"path", "/api/episodes/" + ids[0]}, {"delayMs", 200}});
    // The task is kept so that the delete can be waited for after the sheet that started it is
    // gone.
    auto deleting = sheet->deleteEpisode();
    sheet.reset();
    view->dismissDetailSheet();
    view->selectEpisode(1);
    finish(std::move(deleting));
    EXPECT_EQ(idsOf(store->episodes()), QStringList({ids[1]}));
    // The late end of the delete concerns ids[0]. It must not clear a selection that has moved on
    // to another episode.
    EXPECT_EQ(view->selectedEpisodeId(), ids[1]);
}

TEST_F(EpisodesViewTest, TheDetailSheetListsSourcesAndPlaysAPodcastsStoredAudio)
{
    const QString source = saveSource(QStringLiteral("Tides"));
    const auto created = finish(api->createEpisode(QStringLiteral("Coast"), {source}));
    ASSERT_TRUE(created.succeeded());
    loadEpisodes();
    EpisodeDetailSheet sheet(episode(0), view.get(), api.get(), player.get());
    // A sheet counts as loading from its construction, before loadDetail() has been called, so it
    // does not first appear as one without details.
    EXPECT_TRUE(sheet.isLoading());
    finish(sheet.loadDetail());
    EXPECT_FALSE(sheet.isLoading());
    EXPECT_EQ(sheet.sourcesHeading(), QStringLiteral("Sources (1)"));
    EXPECT_EQ(sheet.sources().first().toMap()["title"], QStringLiteral("Tides"));
    EXPECT_FALSE(sheet.hasPodcasts());

    // The pickers do not change what is asked for.
    sheet.setSelectedDuration("long");
    sheet.setSelectedStyle("debate");
    sheet.generate();
    ASSERT_NO_FATAL_FAILURE(settle());
    const QJsonValue start = backend.journal("/api/podcasts/generate").first();
    const QJsonObject body = QJsonDocument::fromJson(start["body"].toString().toUtf8()).object();
    // The values sent are the fixed ones, although "debate" and "long" were picked just before.
    EXPECT_EQ(body["style"], "conversational");
    EXPECT_EQ(body["duration"], "medium");
    EXPECT_TRUE(sheet.isGenerating());
    // The episode is already marked by the first call, so the second one sends nothing.
    sheet.generate();
    EXPECT_EQ(requests("POST", "/api/podcasts/generate"), 1);

    // A failed load leaves nothing to show and says so only in the log.
    backend.script({{"method", "GET"}, {"path", "/api/episodes/" + episode(0).id}, {"status", 404}});
    EpisodeDetailSheet failed(episode(0), view.get(), api.get(), player.get());
    LogCapture log;
    finish(failed.loadDetail());
    EXPECT_FALSE(failed.isLoading());
    EXPECT_FALSE(failed.hasDetail());
    EXPECT_EQ(log.withPrefix("[EpisodeDetail]"), QStringList({"[EpisodeDetail] Load failed: serverError(404)"}));
}

// Ids that look like paths reach the backend as one encoded segment of the episode's address.
TEST_F(EpisodesViewTest, IdsWithSlashesOrDotsStayOneSegment)
{
    // Unencoded, this id would add segments to the address, and its ".." could make it point to
    // another resource.
    const QJsonObject odd{{"id", "a/../b"}, {"title", "Odd"}};
    backend.script({{"method", "GET"}, {"path", "/api/episodes"}, {"status", 200},
                    {"body", QJsonObject{{"items", QJsonArray{odd}}, {"count", 1}}}});
    finish(store->loadEpisodes(true));
    ASSERT_EQ(store->episodes().size(), 1);
    // The script names the path in its decoded form; rawPath in the journal shows what was really
    // sent.
    backend.script({{"method", "DELETE"}, {"path", "/api/episodes/a/../b"}, {"status", 204}});
    view->selectEpisode(0);
    auto sheet = std::unique_ptr<EpisodeDetailSheet>(view->makeDetailSheet());
    finish(sheet->loadDetail());
    finish(sheet->deleteEpisode());
    QStringList paths;
    for (const QJsonValue& entry : backend.journal())
        if (entry["path"].toString().startsWith("/api/episodes/"))
            paths.append(entry["method"].toString() + ' ' + entry["rawPath"].toString());
    // Both slashes are sent as %2F, for the load as well as for the delete, so the id stays in one
    // piece.
    EXPECT_EQ(paths, QStringList({"GET /api/episodes/a%2F..%2Fb", "DELETE /api/episodes/a%2F..%2Fb"}));
    EXPECT_TRUE(store->episodes().isEmpty());
}

TEST_F(EpisodesViewTest, ACreateSendsTheTypedTitleAndTickedItemsThenListsTheEpisodeFirstAndClosesTheSheet)
{
    seedEpisodes(1);
    const QString tides = saveSource(QStringLiteral("Tides"));
    const QString winds = saveSource(QStringLiteral("Winds"));
    saveSource(QStringLiteral("Rain"));
    finish(store->loadContent(true));
    loadEpisodes();
    view->createEpisodeTapped();
    ASSERT_TRUE(view->showingCreateSheet());
    auto sheet = std::unique_ptr<CreateEpisodeSheet>(view->makeCreateSheet());
    LogCapture log;

    // The spaces around the title are deliberate: the request and the listed episode both have to
    // keep them as typed.
    sheet->setTitle(QStringLiteral("  Coast "));
    sheet->toggleSelection(winds);
    sheet->toggleSelection(tides);
    EXPECT_TRUE(sheet->canCreate());
    sheet->createTapped();
    EXPECT_TRUE(sheet->isCreating());
    // While a create is running the sheet does not allow another, so a second tap cannot make a
    // duplicate.
    EXPECT_FALSE(sheet->canCreate());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->showingCreateSheet(); }, 10000));

    const QJsonArray creates = backend.journal("/api/episodes");
    // The journal of this path also holds the seeding and the list request, so the create is the
    // last entry. That it is last also shows that the list was not fetched again afterwards.
    const QJsonObject body = QJsonDocument::fromJson(creates.last()["body"].toString().toUtf8()).object();
    EXPECT_EQ(body["title"], "  Coast ");
    QStringList sent;
    for (const QJsonValue& id : body["sourceIds"].toArray())
        sent.append(id.toString());
    // Compared as sets because the order of the ids is not fixed; the size check that follows
    // rules out an id sent twice.
    EXPECT_EQ(QSet<QString>(sent.begin(), sent.end()), QSet<QString>({tides, winds}));
    EXPECT_EQ(sent.size(), 2);
    EXPECT_EQ(store->episodes().size(), 2);
    EXPECT_EQ(store->episodes().first().title, QStringLiteral("  Coast "));
    // The sheet stays in its creating state after success, so it cannot send a second create while
    // it is being closed.
    EXPECT_TRUE(sheet->isCreating());
    EXPECT_TRUE(log.contains("[CreateEpisode] Created episode: " + store->episodes().first().id));
}

TEST_F(EpisodesViewTest, AFailedCreateShowsItsTextAndALateCreateStillReachesThePage)
{
    const QString source = saveSource(QStringLiteral("Tides"));
    finish(store->loadContent(true));
    view->setShowingCreateSheet(true);
    auto sheet = std::unique_ptr<CreateEpisodeSheet>(view->makeCreateSheet());
    sheet->setTitle(QStringLiteral("Coast"));
    sheet->toggleSelection(source);
    backend.script({{"method", "POST"}, {"path", "/api/episodes"}, {"status", 400},
                    {"body", QJsonObject{{"error", "bad"}}}});
    LogCapture log;

    sheet->createTapped();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isCreating(); }, 10000));
    EXPECT_EQ(sheet->errorMessage(), QStringLiteral("Server error: 400"));
    EXPECT_TRUE(log.contains("[CreateEpisode] Create error: serverError(400)"));
    // The title and the ticked item are still there after the failure, so the user can try again
    // at once.
    EXPECT_TRUE(sheet->canCreate());
    EXPECT_TRUE(view->showingCreateSheet());
    EXPECT_TRUE(store->episodes().isEmpty());

    // Cancel while a slow create runs: the episode still lands on the page.
    backend.script({{"method", "POST"}, {"path", "/api/episodes"}, {"delayMs", 300}});
    // Needs no new input and gets the delayed but successful reply. The sheet is destroyed while
    // the request is under way, so the result has to reach the store without it.
    sheet->createTapped();
    sheet.reset();
    view->setShowingCreateSheet(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->episodes().size() == 1; }, 10000));
    EXPECT_EQ(store->episodes().first().title, QStringLiteral("Coast"));
}

TEST_F(EpisodesViewTest, TheCreateSheetOffersNoEpisodesOrPodcastsAndASpinnerOnlyBeforeAnything)
{
    // Two of the five types are the exact words the sheet leaves out; "Episode" and "podcasts"
    // differ from them by case or by one letter.
    for (const char* type : {"text", "episode", "podcast", "Episode", "podcasts"})
        finish(api->saveTextContent(QStringLiteral("Body"), QString::fromLatin1(type), QString::fromLatin1(type), std::nullopt));
    CreateEpisodeSheet sheet(view.get(), store.get(), api.get());
    backend.script({{"method", "GET"}, {"path", "/api/content"}, {"delayMs", 300}});
    auto loading = store->loadContent(true);
    // The store has no content yet, so the running load is shown by a spinner.
    EXPECT_TRUE(sheet.showsSpinner());
    finish(std::move(loading));
    EXPECT_FALSE(sheet.showsSpinner());
    QStringList offered;
    for (const ContentItem& item : sheet.availableContent())
        offered.append(item.type.value_or("none"));
    // Only "episode" and "podcast" in exactly this spelling are left out. The rest come newest
    // first, the reverse of the order in which they were saved.
    EXPECT_EQ(offered, QStringList({"podcasts", "Episode", "text"}));
}

// A load the refresh skipped because another was running is not the refresh's to report.
TEST_F(EpisodesViewTest, ARefreshDoesNotReportALoadItSkipped)
{
    backend.script({{"method", "GET"}, {"path", "/api/episodes"}, {"status", 500}, {"delayMs", 300}});
    // Started before the refresh and held back by the delay, so the refresh finds the episodes
    // already loading and skips that part.
    auto running = store->loadEpisodes(true);
    LogCapture log;
    view->requestRefresh();
    finish(std::move(running));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_TRUE(log.contains("[ContentStore] Episodes already loading, skipping"));
    // The failure belongs to the earlier load: the store keeps it, while the page, which reports
    // its own refresh, shows no error.
    EXPECT_FALSE(store->errorMessage().isEmpty());
    EXPECT_EQ(view->errorMessage(), std::nullopt);
}
