/*
 * Runs the Podcasts page's QML in a real window and operates its create sheet with mouse and
 * keyboard events. The fixture saves three texts on the local backend, loads them into the store
 * and then builds the page, whose view model it reads from the root item. The sheet has a window
 * of its own, so the helpers look up items by name there and click or type into that window.
 * Requests and windows finish asynchronously, so the tests wait on conditions, and they script a
 * backend reply where they need a failure or a delay.
 */
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "services/APIService.h"
#include "services/AudioPlayerService.h"
#include "services/AutoTaggingService.h"
#include "services/ContentStore.h"
#include "support/ContentStoreFixture.h"
#include "support/FakeMediaPlayer.h"
#include "support/QuickWindowHost.h"
#include "theme/Theme.h"
#include "views/podcasts/EpisodesView.h"

namespace {

// The Podcasts page's QML over a signed-in user of the local backend, and its create sheet.
class EpisodesPageTest : public ContentStoreFixture {
protected:
    void SetUp() override
    {
        // A fatal assertion only leaves the function it stands in, so without this wrapper the
        // set-up would go on after the base's had failed.
        ASSERT_NO_FATAL_FAILURE(ContentStoreFixture::SetUp());
        player = std::make_unique<AudioPlayerService>(*api, players.factory());
        // Three items give the sheet the rows contentRow_0 to contentRow_2 that the tests click
        // and wait for.
        for (const char* title : {"Tides", "Winds", "Rain"})
            ASSERT_TRUE(finish(api->saveTextContent("Some text", QString::fromLatin1(title), "text", std::nullopt)).succeeded());
        finish(store->loadContent(true));
        host = std::make_unique<QuickWindowHost>(QStringLiteral("views/podcasts/EpisodesView.qml"),
                                                 QVariantMap{{"contentStore", QVariant::fromValue(store.get())},
                                                             {"api", QVariant::fromValue(api.get())},
                                                             {"audioPlayer", QVariant::fromValue(player.get())}},
                                                 QSize(1000, 700));
        ASSERT_TRUE(host->root()) << host->error.toStdString();
        // Borrowed from the loaded page and not owned here, so it must not be used once host is
        // reset.
        page = host->root()->property("viewModel").value<EpisodesView*>();
        ASSERT_TRUE(page);
    }
    // The page goes first, while the store, the API client and the player it was given still
    // exist.
    void TearDown() override { host.reset(); }

    // Null while no sheet is open, which the tests also use to see that it has closed.
    QQuickWindow* sheetWindow()
    {
        auto* sheetHost = host->root()->findChild<QObject*>(QStringLiteral("createEpisodeSheetHost"));
        return sheetHost ? sheetHost->property("window").value<QQuickWindow*>() : nullptr;
    }
    QQuickItem* inSheet(const QString& name) { return sheetWindow() ? QuickWindowHost::find(sheetWindow()->contentItem(), name) : nullptr; }
    QString textOf(const QString& name) { return inSheet(name) ? inSheet(name)->property("text").toString() : QString(); }
    // Refuses a missing, hidden or disabled item, so false means the user could not have pressed
    // it. The press goes to the window at the item's centre in scene coordinates, not to the item
    // directly.
    bool click(const QString& name)
    {
        QQuickItem* item = inSheet(name);
        if (!item || !item->isVisible() || !item->isEnabled())
            return false;
        QTest::mouseClick(sheetWindow(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        return true;
    }
    void openSheet()
    {
        page->createEpisodeTapped();
        // The window has to be exposed before it can be clicked, and the third row shows that the
        // list of content has been built.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheetWindow() && sheetWindow()->isExposed() && inSheet("contentRow_2"); }, 10000));
    }
    void typeTitle(const QString& title)
    {
        // The click gives the field the keyboard focus; the keys go to the window and would not
        // reach the field without it.
        ASSERT_TRUE(click("titleField"));
        for (const QChar character : title)
            QTest::keyClick(sheetWindow(), character.toLatin1());
    }

    FakeMediaPlayers players;
    std::unique_ptr<AudioPlayerService> player;
    std::unique_ptr<QuickWindowHost> host;
    EpisodesView* page = nullptr;
};

} // namespace

TEST_F(EpisodesPageTest, TheEmptyPagesCreateControlsCannotBePressed)
{
    // No episode has been created, so the page shows its empty state with a create button of its
    // own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->find("emptyCreateButton"); }, 10000));
    EXPECT_FALSE(host->find("emptyCreateButton")->isEnabled());
    EXPECT_FALSE(host->find("createMenuButton")->isEnabled());
    EXPECT_FALSE(host->click("emptyCreateButton"));
    EXPECT_FALSE(page->showingCreateSheet());
}

TEST_F(EpisodesPageTest, TheCreateSheetGuidesTheUserShowsAFailureInRedAndListsTheCreatedEpisodeFirst)
{
    ASSERT_NO_FATAL_FAILURE(openSheet());
    EXPECT_EQ(textOf("hintText"), QStringLiteral("Enter a title and select content"));
    EXPECT_EQ(inSheet("countText")->property("color").value<QColor>(), Theme::shared().warningText());
    EXPECT_FALSE(inSheet("createButton")->isEnabled());

    ASSERT_NO_FATAL_FAILURE(typeTitle(QStringLiteral("Coast")));
    EXPECT_EQ(textOf("hintText"), QStringLiteral("Select at least one item"));
    ASSERT_TRUE(click("contentRow_0"));
    ASSERT_TRUE(click("contentRow_2"));
    // The second click on row 0 takes its tick off again, leaving row 2 as the one selected item.
    ASSERT_TRUE(click("contentRow_0"));
    EXPECT_EQ(textOf("countText"), QStringLiteral("1 items selected"));
    EXPECT_EQ(inSheet("countText")->property("color").value<QColor>(), Theme::shared().secondaryLabel());
    EXPECT_FALSE(inSheet("hintText")->isVisible());

    // The script answers a single request, so the second press of the create button below gets the
    // backend's normal reply. The sheet shows the status, not the reply's own "bad".
    backend.script({{"method", "POST"}, {"path", "/api/episodes"}, {"status", 400}, {"body", QJsonObject{{"error", "bad"}}}});
    ASSERT_TRUE(click("createButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inSheet("createError")->isVisible(); }, 10000));
    EXPECT_EQ(textOf("createError"), QStringLiteral("Server error: 400"));
    EXPECT_EQ(inSheet("createError")->property("color").value<QColor>(), Theme::shared().red());

    // Nothing is typed or ticked again: the title and the selection survive the failure.
    ASSERT_TRUE(click("createButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheetWindow(); }, 10000));
    ASSERT_EQ(store->episodes().size(), 1);
    EXPECT_EQ(store->episodes().first().title, QStringLiteral("Coast"));
    EXPECT_EQ(store->episodes().first().metadata->sourceIds->size(), 1);
    // Row 2 of the sheet is item 2 of the store's list, so the episode's one source must carry
    // that item's id.
    EXPECT_EQ(store->episodes().first().metadata->sourceIds->first(), store->content().at(2).id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->find("episodeRow_0"); }, 10000));
}

TEST_F(EpisodesPageTest, CancelDuringASlowCreateClosesAtOnceAndTheEpisodeStillLands)
{
    ASSERT_NO_FATAL_FAILURE(openSheet());
    ASSERT_NO_FATAL_FAILURE(typeTitle(QStringLiteral("Coast")));
    ASSERT_TRUE(click("contentRow_1"));
    // The delay leaves time to cancel and to see the sheet closed while the store still has no
    // episode.
    backend.script({{"method", "POST"}, {"path", "/api/episodes"}, {"delayMs", 400}});
    ASSERT_TRUE(click("createButton"));
    ASSERT_TRUE(click("cancelButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheetWindow(); }, 10000));
    EXPECT_TRUE(store->episodes().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->episodes().size() == 1; }, 10000));
    EXPECT_FALSE(page->showingCreateSheet());
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->find("episodeRow_0"); }, 10000));
}
