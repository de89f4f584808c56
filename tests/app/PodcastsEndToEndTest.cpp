/*
 * Drives the Podcasts page of the main window from outside, as a user would, and judges it by two
 * records: the properties of the items on screen and the backend's journal of the requests it
 * received. SetUp builds the services and the exposed window, then seedAndShow fills the backend
 * through the API and returns the ids in row order, so an index names both a row and its id. The
 * tests open an episode's detail sheet, which is a window of its own, by clicking a row, and look
 * its items up again by name whenever they need them. The window lives in the test's own process,
 * so each wait has to run the event loop rather than sleep. Timers move only when a test advances
 * the clock.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickWindow>
#include <QTest>
#include <QUrlQuery>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/XTestInjector.h"
#include "platform/linux/StreamingMediaPlayer.h"
#include "support/MainViewFixture.h"
#include "support/NetworkAnswers.h"
#include "support/QuickWindowHost.h"
#include "support/RingedFocus.h"
#include "support/RunningWindowManager.h"
#include "support/TabWalk.h"
#include "views/podcasts/EpisodesView.h"

namespace {

// Depth first, an item before its children, so the first match from the top wins. Hidden items and
// those without width are passed over, because a click needs something that is really drawn.
QQuickItem* findText(QQuickItem* item, const QString& text)
{
    if (!item)
        return nullptr;
    if (item->isVisible() && item->property("text").toString() == text && item->width() > 0)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findText(child, text))
            return found;
    }
    return nullptr;
}

// The signed-in main window on the Podcasts page, the library player playing on the test
// session's sound server, the user's hand on a real pointer and keyboard, the clock virtual.
class PodcastsEndToEndTest : public MainViewFixture {
protected:
    void SetUp() override
    {
        // Calls the sign-in fixture's SetUp directly, not that of the immediate base class, and
        // assembles the parts here. The API service comes before the store and the player, since
        // both are constructed from it.
        SignInFixture::SetUp();
        api = std::make_unique<APIService>(network, *auth, backend.baseUrl());
        store = std::make_unique<ContentStore>(*api, tagger, &activation);
        player = std::make_unique<AudioPlayerService>(*api, [] { return std::make_unique<StreamingMediaPlayer>(); });
        ASSERT_NO_FATAL_FAILURE(makeHost());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host->window, 10000));
        ASSERT_NO_FATAL_FAILURE(toMainLayout());
    }

    // `count` episodes of one source, listed by the page; their ids newest first.
    QStringList seedAndShow(int count)
    {
        const auto source = finish(api->saveTextContent("Tides rise twice a day.", "Tides", "text", std::nullopt));
        // EXPECT instead of ASSERT here and below: the ASSERT macros return without a value, which
        // a function returning a QStringList cannot do. If the source was not made, the loop's own
        // condition skips the episodes.
        EXPECT_TRUE(source.succeeded());
        QStringList ids;
        for (int i = 0; i < count && source.value; ++i) {
            const auto created = finish(api->createEpisode(QStringLiteral("Episode %1").arg(i), {source.value->id}));
            // Prepending turns creation order into row order. With a count of 2, "Episode 0" is
            // made first and ends up as ids[1], which is row 1; "Episode 1" is ids[0].
            if (created.value)
                ids.prepend(created.value->id);
        }
        finish(store->loadEpisodes(true));
        finish(store->loadPodcasts(true));
        model->setCurrentView(MainView::SidebarTab::Podcasts);
        EXPECT_TRUE(QTest::qWaitFor([&] { return find("podcastsPage"); }, 10000));
        page = find("podcastsPage")->property("viewModel").value<EpisodesView*>();
        EXPECT_TRUE(page);
        // A row may exist before it is laid out; without a height its centre would be no place to
        // click.
        EXPECT_TRUE(QTest::qWaitFor([&] { return row(0) && row(0)->height() > 0; }, 10000));
        return ids;
    }

    QQuickItem* row(int index) { return find(QStringLiteral("episodeRow_%1").arg(index).toLatin1()); }
    QQuickWindow* sheetWindow()
    {
        // Looked up afresh on each call, because the window comes and goes with the sheet. A null
        // result is how the tests recognise that the sheet has closed.
        QQuickItem* pageItem = find("podcastsPage");
        auto* sheetHost = pageItem ? pageItem->findChild<QObject*>(QStringLiteral("episodeDetailSheetHost")) : nullptr;
        return sheetHost ? sheetHost->property("window").value<QQuickWindow*>() : nullptr;
    }
    QQuickItem* inSheet(const char* name)
    {
        QQuickWindow* window = sheetWindow();
        return window ? QuickWindowHost::find(window->contentItem(), QString::fromLatin1(name)) : nullptr;
    }

    QPoint onScreen(QQuickItem* target) const
    {
        // The pointer moves in screen coordinates, so the item's centre goes through the scene to
        // the screen. An unscaled 80x20 item at (100, 50) in a window at (10, 10) gives (40, 10),
        // then (140, 60), then (150, 70).
        return target->window()->mapToGlobal(target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    // A press held a little, as a hand does.
    void click(QQuickItem* target)
    {
        ASSERT_TRUE(target);
        const QPoint at = onScreen(target);
        hand.moveTo(at.x(), at.y());
        hand.sync();
        // Runs the event loop so that the window can take in the pointer's arrival before the
        // press follows.
        QTest::qWait(30);
        hand.pressButton(1);
        hand.sync();
        QTest::qWait(120);
        hand.releaseButton(1);
        hand.sync();
    }
    // Opens a picker and chooses the option shown as `label`.
    void choose(const char* picker, const QString& label)
    {
        ASSERT_NO_FATAL_FAILURE(click(inSheet(picker)));
        QQuickItem* option = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            auto* popup = inSheet(picker)->property("popup").value<QObject*>();
            // `opened` turns true only once the popup's opening transition has ended, so the
            // option is no longer moving when its position is taken. The picker itself does not
            // count as a match for the label.
            return popup && popup->property("opened").toBool() &&
                   (option = findText(sheetWindow()->contentItem(), label)) && option != inSheet(picker);
        }, 10000));
        ASSERT_NO_FATAL_FAILURE(click(option));
        // Waits until the picker shows the choice, so the next click cannot overtake it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return inSheet(picker)->property("displayText").toString() == label; }, 10000));
    }
    void openSheetOf(int index)
    {
        ASSERT_NO_FATAL_FAILURE(click(QuickWindowHost::find(row(index), "episodeHeader")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheetWindow() && sheetWindow()->isExposed(); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return inSheet("detailScroll") && inSheet("detailScroll")->isVisible(); }, 10000));
    }
    qsizetype requests(const QString& method, const QString& path)
    {
        qsizetype count = 0;
        for (const QJsonValue& entry : backend.journal(path))
            count += entry["method"].toString() == method;
        return count;
    }
    // Moves the clock by `ms` and lets what falls due, and the requests it starts, end.
    void advance(qint64 ms)
    {
        clock->advance(ms);
        // Waits twice: first for the requests that the due timers started, then, after a short run
        // of the event loop, for those that the handlers of the first answers started in turn.
        ASSERT_TRUE(waitUntilAnswered(network));
        QTest::qWait(20);
        ASSERT_TRUE(waitUntilAnswered(network));
    }

    XTestInjector hand;
    EpisodesView* page = nullptr;
};

} // namespace

TEST_F(PodcastsEndToEndTest, AGeneratedPodcastIsFollowedUntilReadyThenShowsUnderItsEpisodeAndPlays)
{
    const QStringList ids = seedAndShow(2);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(openSheetOf(1));
    EXPECT_EQ(inSheet("sheetTitle")->property("text"), QStringLiteral("Episode 0"));
    EXPECT_EQ(inSheet("sourcesHeading")->property("text"), QStringLiteral("Sources (1)"));

    ASSERT_NO_FATAL_FAILURE(choose("durationPicker", "Long"));
    ASSERT_NO_FATAL_FAILURE(choose("stylePicker", "Debate"));
    ASSERT_NO_FATAL_FAILURE(click(inSheet("generateButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests("POST", "/api/podcasts/generate") == 1; }, 10000));
    ASSERT_TRUE(waitUntilAnswered(network));
    const QJsonObject body =
        QJsonDocument::fromJson(backend.journal("/api/podcasts/generate").first()["body"].toString().toUtf8()).object();
    EXPECT_EQ(body, QJsonObject({{"episodeId", ids[1]}, {"style", "conversational"}, {"duration", "medium"},
                                 {"hosts", QJsonObject{{"primary", "sarah"}, {"secondary", "mike"}}}}));
    EXPECT_FALSE(inSheet("generateButton")->isEnabled());
    EXPECT_EQ(inSheet("generateButton")->property("text"), QStringLiteral("Generating..."));
    // The generating mark belongs to one episode: its row shows it and the neighbouring row does
    // not.
    EXPECT_TRUE(QuickWindowHost::find(row(1), "generatingLine")->isVisible());
    EXPECT_FALSE(QuickWindowHost::find(row(0), "generatingLine")->isVisible());

    // The sheet's Close, then the polls at five-second steps of the clock.
    ASSERT_NO_FATAL_FAILURE(click(inSheet("closeButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheetWindow(); }, 10000));
    const auto made = finish(api->fetchPodcasts(std::nullopt));
    ASSERT_TRUE(made.succeeded() && made.value->size() == 1);
    const PodcastItem podcast = made.value->first();
    const QString polls = "/api/podcasts/" + podcast.id;
    // Counted after the test's own fetchPodcasts above, which is itself a GET of this path. Taken
    // earlier, the count would blame the page for that request.
    const qsizetype lists = requests("GET", "/api/podcasts");
    // Stops one millisecond short of the interval to show that no poll comes early. The loop's
    // first step adds the missing millisecond and the later ones a whole interval, so the polls
    // fall at exactly one, two and three intervals.
    ASSERT_NO_FATAL_FAILURE(advance(EpisodesView::pollIntervalMs - 1));
    EXPECT_EQ(requests("GET", polls), 0);
    for (int poll = 1; poll <= 3; ++poll) {
        ASSERT_NO_FATAL_FAILURE(advance(poll == 1 ? 1 : EpisodesView::pollIntervalMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return requests("GET", polls) == poll; }, 10000)) << poll;
        ASSERT_TRUE(waitUntilAnswered(network));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QuickWindowHost::find(row(1), "generatingLine")->isVisible(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QuickWindowHost::find(row(1), "podcastRow_0"); }, 10000));
    // Three polls, but a single reload of the list: the page may fetch it again only once, when
    // the podcast is done.
    EXPECT_EQ(requests("GET", "/api/podcasts"), lists + 1);
    // The numbering of podcast rows starts again under each episode, so the search has to begin at
    // the episode's row and not at the page.
    EXPECT_FALSE(QuickWindowHost::find(row(0), "podcastRow_0"));
    QQuickItem* shown = QuickWindowHost::find(row(1), "podcastRow_0");
    EXPECT_EQ(QuickWindowHost::find(shown, "hostsText")->property("text"), QStringLiteral("Sarah & Mike"));

    ASSERT_NO_FATAL_FAILURE(click(QuickWindowHost::find(shown, "playButton")));
    const QString audioId = podcast.audio->id;
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests("GET", "/api/audio/" + audioId) == 1; }, 10000));
    // The audio has an id of its own; asking for it by the podcast's id would be the easy mistake.
    EXPECT_EQ(requests("GET", "/api/audio/" + podcast.id), 0);
    // Playback on the null sink may stall a moment after it starts; the player's clock is virtual.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // Each evaluation of the condition moves the virtual clock by one position interval. Real
        // waiting alone would never let the player's timers fall due.
        clock->advance(AudioPlayerService::positionIntervalMs);
        return player->isPlaying();
    }, 20000)) << player->errorMessageOrEmpty().toStdString();
    player->stop();
}

TEST_F(PodcastsEndToEndTest, ADeleteThroughTheSheetRemovesTheRowAndPagingStillListsEveryOtherEpisode)
{
    const QStringList ids = seedAndShow(25);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(openSheetOf(2));

    // Escape closes the confirmation as Cancel does, and the sheet stays, with the keyboard
    // where it was (a click leaves it where it was before).
    QQuickItem* focused = nullptr;
    // Remembers the item that holds the keyboard before the alert opens, to compare with after
    // Escape.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (focused = sheetWindow()->activeFocusItem()); }, 10000));
    ASSERT_NO_FATAL_FAILURE(click(inSheet("trashButton")));
    auto* confirm = sheetWindow()->findChild<QObject*>(QStringLiteral("deleteConfirm"));
    ASSERT_TRUE(confirm);
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirm->property("opened").toBool(); }, 10000));
    hand.hold({XK_Escape}, 150);
    // `visible` turns false only when the closing transition is over, so the alert no longer
    // covers the sheet when the trash button is clicked again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !confirm->property("visible").toBool(); }, 10000));
    // Leaves time for a wrongly closed sheet or a stray DELETE to show up; the checks that follow
    // expect nothing to happen and would otherwise pass too soon.
    QTest::qWait(100);
    ASSERT_TRUE(sheetWindow());
    EXPECT_EQ(requests("DELETE", "/api/episodes/" + ids[2]), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheetWindow()->activeFocusItem() == focused; }, 10000))
        << "the keyboard is on " << qPrintable(TabWalk::labelOf(sheetWindow()->activeFocusItem())) << ", not on "
        << qPrintable(TabWalk::labelOf(focused));

    ASSERT_NO_FATAL_FAILURE(click(inSheet("trashButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirm->property("opened").toBool(); }, 10000));
    QQuickItem* deleteButton = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (deleteButton = inSheet("confirmDeleteButton")) && deleteButton->isVisible(); }, 10000));
    ASSERT_NO_FATAL_FAILURE(click(deleteButton));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheetWindow(); }, 10000));
    EXPECT_EQ(requests("DELETE", "/api/episodes/" + ids[2]), 1);
    // The first page held 20 of the 25 episodes, and one of them is now deleted.
    EXPECT_EQ(store->episodes().size(), 19);

    // Scrolling to the end with the wheel asks for the next page once.
    auto* list = find("episodeList");
    ASSERT_TRUE(list);
    const QPoint over = onScreen(list);
    hand.moveTo(over.x(), over.y());
    // Button 5 is a wheel step down. Steps go on while a page is loading, which would expose a
    // second request for it, and the end must be reached with no load under way. The guard bounds
    // the loop at 200 steps, about three seconds of waiting.
    for (int guard = 0; guard < 200 && !(list->property("atYEnd").toBool() && !store->isLoadingMoreEpisodes()); ++guard) {
        hand.pressButton(5);
        hand.releaseButton(5);
        hand.sync();
        QTest::qWait(15);
    }
    ASSERT_TRUE(waitUntilAnswered(network));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->episodes().size() == 24; }, 10000));
    QStringList offsets;
    for (const QJsonValue& entry : backend.journal("/api/episodes"))
        if (entry["method"] == "GET")
            offsets.append(QUrlQuery(entry["query"].toString()).queryItemValue("offset"));
    // Looks from the latest first-page load onwards. The next offset must be 19, the number of
    // episodes still held: the backend now has 24, and offset 20 would skip the one that moved up
    // to index 19, leaving 23 listed.
    EXPECT_EQ(offsets.mid(offsets.lastIndexOf("0")), QStringList({"0", "19"}));
    QStringList listed;
    for (const EpisodeItem& episode : store->episodes())
        listed.append(episode.id);
    QStringList expected = ids;
    expected.removeAt(2);
    // Comparing whole lists catches a gap, a duplicate and a wrong order alike, which the count of
    // 24 alone would not.
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(list->property("count").toInt(), 24);
}

// Under a window manager, the delete alert opens with the keyboard on Cancel, ringed: Return
// keeps the episode; Tab then Enter deletes it.
TEST_F(PodcastsEndToEndTest, TheDeleteAlertTakesTheKeyboardOnItsDefaultButton)
{
    // Started before the sheet opens, so that the sheet's window is already mapped under it.
    RunningWindowManager windowManager;
    ASSERT_TRUE(windowManager.started());
    const QStringList ids = seedAndShow(2);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(openSheetOf(0));
    auto* confirm = sheetWindow()->findChild<QObject*>(QStringLiteral("deleteConfirm"));
    ASSERT_TRUE(confirm);
    // A failed ASSERT in the lambda leaves only the lambda, hence the ASSERT_NO_FATAL_FAILURE
    // around each call. The focus check runs at both openings, so the second must start on Cancel
    // again.
    const auto openAlert = [&] {
        ASSERT_NO_FATAL_FAILURE(click(inSheet("trashButton")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return confirm->property("opened").toBool(); }, 10000));
        EXPECT_TRUE(ringedFocus(inSheet("cancelDeleteButton")));
    };

    ASSERT_NO_FATAL_FAILURE(openAlert());
    hand.hold({XK_Return}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !confirm->property("visible").toBool(); }, 10000));
    ASSERT_TRUE(sheetWindow());
    EXPECT_EQ(requests("DELETE", "/api/episodes/" + ids[0]), 0);

    ASSERT_NO_FATAL_FAILURE(openAlert());
    hand.hold({XK_Tab}, 150);
    EXPECT_TRUE(ringedFocus(inSheet("confirmDeleteButton")));
    // Return and the keypad's Enter are different keysyms; the test uses one for each button, so
    // both have to work.
    hand.hold({XK_KP_Enter}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheetWindow(); }, 10000));
    EXPECT_EQ(requests("DELETE", "/api/episodes/" + ids[0]), 1);
}
