/*
 * Checks the Saved page at two levels: the fixed mapping from an item's type to its look, and the
 * page itself in a window over a local backend. The fixture brings the window to the main layout,
 * selects the Saved tab and takes the view model from inside the page. Tests then act on the
 * store, the view model or the mouse, and compare the model's answers with the QML items on
 * screen. A backend script has to be in place before the request it is meant to shape.
 */
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QSignalSpy>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "support/CheckedModel.h"
#include "support/LogCapture.h"
#include "support/MainViewFixture.h"
#include "views/SavedView.h"
#include "views/SheetHost.h"
#include "theme/Theme.h"

namespace {

// Types are matched exactly, case included: "URL" and the unlisted "pdf" get the same plain
// document look as an item with no type.
TEST(SavedRowTest, EachTypeHasItsOwnSymbolColourAndBadge)
{
    const Theme& theme = Theme::shared();
    const struct {
        std::optional<QString> type;
        QString symbol;
        QColor color;
        bool headphones;
    } cases[] = {
        {std::nullopt, "doc", theme.secondaryLabel(), false},
        {"url", "link", theme.blue(), false},
        {"text", "doc.text", theme.purple(), false},
        {"listened", "waveform", theme.green(), true},
        {"email", "envelope", theme.orange(), true},
        {"audio", "speaker.wave.2", theme.pink(), false},
        {"pdf", "doc", theme.secondaryLabel(), false},
        {"URL", "doc", theme.secondaryLabel(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.value_or("none").toStdString());
        EXPECT_EQ(SavedView::typeSymbol(c.type), c.symbol);
        EXPECT_EQ(SavedView::typeColor(c.type), c.color);
        EXPECT_EQ(SavedView::showsHeadphones(c.type), c.headphones);
    }
}

// The Saved page in the signed-in window, over the local backend's library.
class SavedPageTest : public MainViewFixture {
protected:
    // A fatal gtest assertion leaves just the function it stands in, so the base steps are wrapped
    // to stop this one too. The tab is selected before the page is looked up, and the model is
    // then found by object name inside the page, which owns it.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainViewFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(toMainLayout());
        model->setCurrentView(MainView::SidebarTab::Saved);
        QQuickItem* page = find("savedPage");
        ASSERT_TRUE(page);
        saved = page->findChild<SavedView*>(QStringLiteral("savedViewModel"));
        ASSERT_TRUE(saved);
    }
    // Saves items on the backend (the newest last) and loads the first page again.
    void save(const QList<std::pair<QString, QString>>& titledTypes)
    {
        // Each save is finished before the next begins, which fixes their order on the backend.
        // The text is the title plus " text.", so "Only" is stored as "Only text.". A failure
        // returns from here before the reload, and callers need their own wrapper to stop as well.
        for (const auto& [title, type] : titledTypes)
            ASSERT_TRUE(finish(api->saveTextContent(title + " text.", title, type, std::nullopt)).succeeded());
        reload();
    }
    void reload()
    {
        // Emptying the store first makes the load behave as a first one; settleStore then waits,
        // so callers can read rows at once.
        store->reset();
        store->loadInitialData();
        settleStore();
    }
    QString role(int row, SavedView::Role role) const { return saved->data(saved->index(row), role).toString(); }
    // Whether everything the state named `name` shows stands centred across the page, below the
    // header.
    bool centredOnThePage(const char* name)
    {
        // Both items are used without a null check, so the state has to exist in the scene even
        // while it is hidden.
        QQuickItem* page = find("savedPage");
        QQuickItem* state = find(name);
        // Polled for up to 10 seconds, because positions may still change while the layout
        // settles.
        return QTest::qWaitFor([&] {
            const qreal middle = page->width() / 2;
            bool centred = state->isVisible() && !state->childItems().isEmpty();
            // Hidden parts are left out; a visible one may be off by one pixel at most. On a page
            // 800 wide the middle is 400: a part 100 wide at x = 350 has its centre at 400 and
            // passes, while at x = 352 it is 2 off and fails.
            for (QQuickItem* part : state->childItems()) {
                if (part->isVisible())
                    centred = centred && qAbs(part->mapToItem(page, {part->width() / 2, 0}).x() - middle) <= 1;
            }
            return centred;
        }, 10000);
    }

    SavedView* saved = nullptr;
};

TEST_F(SavedPageTest, TheHeaderCountsAndTheLoadingEmptyAndListStatesFollowTheStore)
{
    const CheckedModel checked(saved);
    EXPECT_EQ(saved->shown(), SavedView::Content::Empty);
    EXPECT_EQ(saved->countText(), "0 items");

    // The first page on its way: loading, still no items.
    store->reset();
    // The 300 ms delay keeps the request open long enough for the loading state to be checked.
    backend.script({{"method", "GET"}, {"path", "/api/content"}, {"delayMs", 300}});
    store->loadInitialData();
    EXPECT_EQ(saved->shown(), SavedView::Content::Loading);
    EXPECT_TRUE(find("savedLoading")->isVisible());
    EXPECT_TRUE(centredOnThePage("savedLoading"));
    EXPECT_EQ(saved->countText(), "0 items");
    settleStore();
    EXPECT_EQ(saved->shown(), SavedView::Content::Empty);
    EXPECT_TRUE(find("savedEmpty")->isVisible());
    EXPECT_TRUE(centredOnThePage("savedEmpty"));

    ASSERT_NO_FATAL_FAILURE(save({{"Only", "email"}}));
    EXPECT_EQ(saved->countText(), "1 items");
    EXPECT_EQ(role(0, SavedView::TitleRole), "Only");
    // Two words because save() stored "Only text." as the body.
    EXPECT_EQ(role(0, SavedView::WordCountRole), "2 words");
    EXPECT_EQ(role(0, SavedView::TimeRole), "Just now");
    EXPECT_TRUE(find("savedList")->isVisible());

    // A reload of the first page keeps the list on screen.
    backend.script({{"method", "GET"}, {"path", "/api/content"}, {"delayMs", 300}});
    // There is no reset this time, so the store still holds its item and a load in flight gives
    // the list instead of the loading state.
    store->loadInitialData();
    EXPECT_EQ(saved->shown(), SavedView::Content::List);
    settleStore();
}

TEST_F(SavedPageTest, AFailedDeleteIsLoggedAndKeepsTheRowAndASuccessfulOneRemovesIt)
{
    ASSERT_NO_FATAL_FAILURE(save({{"Keep", "url"}, {"Go", "text"}}));
    ASSERT_EQ(saved->rowCount(), 2);
    // The newest item comes first, so row 0 is "Go" although it was saved second.
    const QString id = store->content().first().id;
    // The scripted failure is used up after two requests, so the third delete reaches the
    // backend's normal answer.
    backend.script({{"method", "DELETE"}, {"path", "/api/content/" + id}, {"status", 500}, {"times", 2}});
    LogCapture log;
    saved->deleteItem(0);
    saved->deleteItem(0);
    // Waiting for both log lines makes sure that both failures are spent before the delete that
    // should succeed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.lines().filter("[SavedView] Delete failed: ").size() == 2; }, 10000));
    EXPECT_EQ(saved->rowCount(), 2);
    EXPECT_EQ(store->content().first().id, id);

    saved->deleteItem(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved->rowCount() == 1; }, 10000));
    EXPECT_EQ(role(0, SavedView::TitleRole), "Keep");
}

TEST_F(SavedPageTest, LoadingMoreShowsItsRowAndTheNewItemsFollow)
{
    ASSERT_NO_FATAL_FAILURE(save({{"First", "text"}}));
    const CheckedModel checked(saved);
    // The library holds a single item, so the flag that more content exists is set by hand before
    // more is asked for.
    store->setHasMoreContent(true);
    backend.script({{"method", "GET"}, {"path", "/api/content"}, {"delayMs", 300}});
    store->loadMoreContent();
    ASSERT_TRUE(saved->showsLoadingMore());
    // The item is looked up again on each poll, since it may not exist until the row is shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("savedLoadingMore") && find("savedLoadingMore")->isVisible(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !saved->showsLoadingMore(); }, 10000));
    EXPECT_FALSE(find("savedLoadingMore")->isVisible());
}

TEST_F(SavedPageTest, ARowsPreviewAndMenuListenAndReadWithoutOpeningTwice)
{
    ASSERT_NO_FATAL_FAILURE(save({{"Article", "url"}}));
    const QString id = store->content().first().id;
    QStringList opened;
    // Each opening adds three strings, so the exact comparison further down also proves that the
    // reader was opened once.
    saved->setCalmModeOpener(CalmModeOpener([&](const QString& title, const QString& text,
                                                 const std::optional<QString>&, const QString& contentId) {
        opened << title << text << contentId;
    }));

    auto* sheet = find("savedPage")->findChild<SheetHost*>(QStringLiteral("savedPreviewSheet"));
    ASSERT_TRUE(sheet);
    // Clicked once the list is laid out and drawn, as a person clicks what they see.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QQuickItem* row = host->find("savedRow0");
        return row && row->isVisible() && row->height() > 0 && find("savedList")->height() > 0;
    }, 10000));
    // The spy is set up before the update is requested, so the frame cannot be missed.
    QSignalSpy drawn(&host->window, &QQuickWindow::frameSwapped);
    host->window.update();
    ASSERT_TRUE(drawn.wait(10000));
    ASSERT_TRUE(host->click("savedRow0"));
    ASSERT_TRUE(saved->showsPreview());
    // The preview is a window of its own, so its items are searched from that window's content
    // item and not from the main one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->window() && sheet->window()->isExposed(); }, 10000));
    // The library's own sheet, with the item's title and text; its Listen closes it and reads.
    QQuickWindow* sheetWindow = sheet->window();
    QQuickItem* listen = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // A width above zero shows that the button has been laid out; before that the click point
        // computed from its size would be wrong.
        listen = QuickWindowHost::find(sheetWindow->contentItem(), "previewListenButton");
        return listen && listen->width() > 0;
    }, 10000));
    EXPECT_EQ(QuickWindowHost::find(sheetWindow->contentItem(), "previewTitle")->property("text").toString(), "Article");
    EXPECT_EQ(QuickWindowHost::find(sheetWindow->contentItem(), "previewExcerpt")->property("text").toString(),
              "Article text.");
    QTest::mouseClick(sheetWindow, Qt::LeftButton, {},
                      listen->mapToScene(QPointF(listen->width() / 2, listen->height() / 2)).toPoint());
    EXPECT_FALSE(saved->showsPreview());
    // The model's flag drops at once, but the window may take longer to go.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->window() == nullptr; }, 10000));
    EXPECT_TRUE(audioAskedFor(id));

    saved->select(0);
    saved->readSelectedInCalmMode();
    EXPECT_FALSE(saved->showsPreview());
    EXPECT_EQ(opened, (QStringList{"Article", "Article text.", id}));

    // The menu's Listen reads without a sheet.
    const qsizetype asked = backend.journal("/api/audio").size();
    saved->listen(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.journal("/api/audio").size() > asked; }, 10000));
    EXPECT_FALSE(saved->showsPreview());
}

} // namespace
