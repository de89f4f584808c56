#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

#include "models/AppSettings.h"
#include "reader/FocusReaderController.h"
#include "services/APIService.h"
#include "services/AutoTaggingService.h"
#include "services/ContentStore.h"
#include "support/CheckedModel.h"
#include "support/ContentScripts.h"
#include "support/ContentStoreFixture.h"
#include "support/FakeKeyEventMonitor.h"
#include "support/FakeReaderWindows.h"
#include "support/LogCapture.h"
#include "views/library/LibraryItems.h"
#include "views/library/LibraryView.h"

namespace {

using State = LibraryView::ContentState;

// The page's state over the shared store of a signed-in user of the local backend, in virtual
// time; every change of its list model is checked as it happens.
class LibraryViewModelTest : public ContentStoreFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ContentStoreFixture::SetUp());
        page = std::make_unique<LibraryView>(*clock);
        page->setAuth(auth.get());
        page->setStore(store.get());
        page->setApi(api.get());
        page->setCalmModeOpener(CalmModeOpener([this](const QString& title, const QString& text,
                                                      const std::optional<QString>& sourceUrl, const QString& id) {
            reader.show(title, text, sourceUrl, id);
        }));
        page->setOnReadContent([this](const ContentItem& item) { listened.append(item.id); });
        checked = std::make_unique<CheckedModel>(page->model());
        page->setupSearchDebounce();
    }
    void TearDown() override
    {
        checked.reset();
        page.reset();
    }

    // Saves `count` items on the backend; their ids newest first, as the list shows them.
    QStringList seed(int count)
    {
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            const auto saved = finish(api->saveTextContent(QStringLiteral("Item %1 text").arg(i),
                                                           QStringLiteral("Item %1").arg(i), "text", std::nullopt));
            EXPECT_TRUE(saved.succeeded());
            if (saved.value)
                ids.prepend(saved.value->id);
        }
        return ids;
    }
    void scriptContent(int status, const QJsonValue& body = {}, int times = 1)
    {
        ContentScripts::scriptList(backend, status, body, times);
    }
    void scriptPath(const QString& method, const QString& path, int status)
    {
        backend.script({{"method", method}, {"path", path}, {"status", status},
                        {"body", QJsonObject{{"error", "scripted"}}}});
    }
    QStringList rowIds() const
    {
        QStringList ids;
        for (const ContentRow& row : page->model()->rows())
            ids.append(row.item.id);
        return ids;
    }
    QStringList contentOffsets() { return ContentScripts::askedOffsets(backend); }
    // The list once the page's pass for its latest criteria has landed.
    QStringList listedIds()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isFiltering(); }, 10000));
        return rowIds();
    }
    void loadFirstPage() { finish(store->loadContent(true)); }
    void type(const QString& text)
    {
        for (qsizetype n = 1; n <= text.size(); ++n) {
            page->setSearchText(text.left(n));
            clock->advance(100);
        }
    }

    FakeReaderWindows readerWindows;
    FakeKeyEventMonitor keys;
    FocusReaderController reader{readerWindows, keys, AppSettings::shared(), *clock};
    std::unique_ptr<LibraryView> page;
    std::unique_ptr<CheckedModel> checked;
    QStringList listened;
};

TEST_F(LibraryViewModelTest, ASearchFiltersOnceThreeHundredMillisecondsAfterTheLastKeystroke)
{
    scriptContent(200, contentPage(mixedLibrary()));
    loadFirstPage();
    ASSERT_EQ(rowIds().size(), 7);
    QSignalSpy passes(page.get(), &LibraryView::listStartedOver);

    type("foc"); // three keys 100 ms apart
    EXPECT_EQ(page->debouncedSearchText(), "");
    EXPECT_EQ(rowIds().size(), 7);
    clock->advance(199);
    EXPECT_EQ(passes.size(), 0);
    clock->advance(1);
    EXPECT_EQ(page->debouncedSearchText(), "foc");
    EXPECT_EQ(listedIds(), (QStringList{"url-1", "listened-1"}));
    EXPECT_EQ(passes.size(), 1);

    // Clearing is a change like any other, 300 ms later too; the empty text says so at once.
    page->setSearchText("zzz");
    clock->advance(300);
    EXPECT_TRUE(listedIds().isEmpty());
    EXPECT_EQ(page->contentState(), State::Empty);
    EXPECT_EQ(page->emptyText(), "No results");
    page->clearSearch();
    EXPECT_EQ(page->emptyText(), "No content yet");
    EXPECT_EQ(page->contentState(), State::Empty);
    clock->advance(300);
    EXPECT_EQ(listedIds().size(), 7);
}

// Typing never waits for a pass over the library: the debounce's end hands the pass to another
// thread and returns with the list as it was. A pass that a newer text overtook never shows,
// however late either lands; nor does one overtaken by a change of the store.
TEST_F(LibraryViewModelTest, ThePassForTheLatestTextAloneReachesTheList)
{
    scriptContent(200, contentPage(mixedLibrary()));
    loadFirstPage();
    QSignalSpy passes(page.get(), &LibraryView::listStartedOver);

    page->setSearchText("foc");
    clock->advance(300);
    EXPECT_TRUE(page->isFiltering());
    EXPECT_EQ(rowIds().size(), 7);
    page->setSearchText("zzz");
    clock->advance(300);
    // Passes land in the order they were asked for: the overtaken one has landed by now.
    EXPECT_TRUE(listedIds().isEmpty());
    EXPECT_EQ(passes.size(), 1);

    page->setSearchText("");
    clock->advance(300);
    store->addContent(ItemSpec{"new-1", "Saved elsewhere", "url"}.item());
    EXPECT_FALSE(page->isFiltering());
    EXPECT_EQ(rowIds().size(), 8);
    page->setSelectedFilter(ContentFilter::Articles);
    EXPECT_TRUE(listedIds().contains("new-1"));
    EXPECT_EQ(passes.size(), 2);
}

TEST_F(LibraryViewModelTest, SegmentsAndChipsNarrowTheListAndASelectedTagOutlivesItsItems)
{
    scriptContent(200, contentPage(mixedLibrary()));
    loadFirstPage();
    EXPECT_EQ(page->tagChips().size(), 8);
    EXPECT_EQ(page->tagChips().first(), "Reading"); // every tag is used once: first seen, first shown

    page->setSelectedFilter(ContentFilter::Listened);
    EXPECT_EQ(listedIds(), (QStringList{"listened-1", "email-1"}));
    page->setSelectedFilter(ContentFilter::All);

    page->toggleTag("Travel");
    EXPECT_EQ(listedIds(), QStringList{"untyped-1"});
    const int travel = int(page->tagChips().indexOf("Travel")) + 1;
    EXPECT_EQ(page->chosenTagChip(), travel);
    page->toggleTag("Travel");
    EXPECT_FALSE(page->hasSelectedTag());
    EXPECT_EQ(page->chosenTagChip(), 0);

    // The arrows: round the row's ends; landing on a chip chooses it, the selected one included.
    EXPECT_EQ(page->tagChipAfter(0, -1), 8);
    EXPECT_EQ(page->tagChipAfter(8, 1), 0);
    EXPECT_EQ(page->tagChipAfter(travel, -1), travel - 1);
    page->chooseTagChip(travel);
    page->chooseTagChip(travel);
    EXPECT_EQ(page->selectedTag(), "Travel");
    page->chooseTagChip(0);
    EXPECT_FALSE(page->hasSelectedTag());

    // The tag's only item goes: the chip leaves, the selection stays until "All", and Tab stops
    // on "All" in the chip's place.
    page->toggleTag("News");
    listedIds();
    QSignalSpy chosenChip(page.get(), &LibraryView::chosenTagChipChanged);
    store->removeContent("audio-1");
    EXPECT_FALSE(store->allTags().contains("News"));
    EXPECT_EQ(page->selectedTag(), "News");
    EXPECT_EQ(page->chosenTagChip(), 0);
    EXPECT_FALSE(chosenChip.isEmpty());
    EXPECT_EQ(page->contentState(), State::Empty);
    EXPECT_EQ(page->emptyText(), "No content yet");
    page->clearTag();
    EXPECT_EQ(listedIds().size(), 6);
}

TEST_F(LibraryViewModelTest, StorePublishesChangeRowsInPlaceWithoutStartingTheListOver)
{
    const QStringList ids = seed(25);
    loadFirstPage();
    ASSERT_EQ(rowIds(), ids.mid(0, 20));
    QSignalSpy resets(page->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(page->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(page->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(page->model(), &QAbstractItemModel::dataChanged);

    // Rows 0..14 ask for nothing; row 15 asks for the page at offset 20.
    for (int row = 0; row < 15; ++row)
        page->rowAppeared(row);
    EXPECT_EQ(contentOffsets(), QStringList{"0"});
    page->rowAppeared(15);
    page->rowAppeared(16); // while that page loads
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isLoadingMoreContent(); }, 10000));
    EXPECT_EQ(contentOffsets(), (QStringList{"0", "20"}));
    EXPECT_EQ(rowIds(), ids);
    EXPECT_EQ(inserted.size(), 1);

    // The same list again changes nothing; a new title redraws its row alone.
    finish(page->refreshContent());
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(removed.size(), 1); // the refreshed first page holds 20 of the 25
    QJsonArray firstPage;
    for (const ContentItem& item : store->content())
        firstPage.append(item.toJson());
    QJsonObject renamed = firstPage[3].toObject();
    renamed["title"] = "Renamed";
    renamed["createdAt"] = "2020-01-01T00:00:00Z";
    firstPage[3] = renamed;
    firstPage[4] = [&] {
        QJsonObject onlyDate = firstPage[4].toObject();
        onlyDate["createdAt"] = "2020-01-01T00:00:00Z";
        return onlyDate;
    }();
    scriptContent(200, QJsonObject{{"items", firstPage}, {"count", 25}, {"offset", 0}, {"limit", 20}});
    finish(page->refreshContent());
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().first().toModelIndex().row(), 3);
    EXPECT_EQ(resets.size(), 0);

    // An item saved elsewhere comes in at the top.
    ContentItem added = ItemSpec{"new-1", "Saved elsewhere", "url"}.item();
    store->addContent(added);
    EXPECT_EQ(rowIds().first(), "new-1");
    EXPECT_EQ(resets.size(), 0);
}

TEST_F(LibraryViewModelTest, NoPageIsAskedForWhileTheListIsNarrowed)
{
    seed(25);
    loadFirstPage();
    page->setSearchText("Item");
    clock->advance(300);
    listedIds();
    page->rowAppeared(19);
    page->setSearchText("");
    clock->advance(300);
    page->setSelectedFilter(ContentFilter::Articles);
    listedIds();
    page->rowAppeared(19);
    page->setSelectedFilter(ContentFilter::All);
    page->toggleTag("Any tag");
    listedIds();
    page->rowAppeared(0);
    EXPECT_EQ(contentOffsets(), QStringList{"0"});
}

TEST_F(LibraryViewModelTest, RefreshShowsServerErrorsAndSignsOutAnExpiredSession)
{
    LogCapture log;
    scriptContent(500);
    finish(page->refreshContent());
    EXPECT_EQ(page->errorMessage(), "Server error: 500");
    EXPECT_EQ(page->contentState(), State::Error);
    EXPECT_EQ(log.withPrefix("[Library]"), QStringList{"[Library] Refresh requested"});

    // A malformed page and a dead backend show their text too.
    scriptContent(200, QJsonObject{{"items", "nope"}});
    finish(page->refreshContent());
    EXPECT_FALSE(page->errorText().isEmpty());

    // Retry loads the list.
    seed(2);
    finish(page->refreshContent());
    EXPECT_EQ(page->errorMessage(), std::nullopt);
    EXPECT_EQ(page->contentState(), State::List);

    scriptContent(401, QJsonObject{{"error", "expired"}}, 2);
    finish(page->refreshContent());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !auth->isLoggedIn(); }, 10000));
    EXPECT_EQ(page->errorMessage(), std::nullopt);
}

TEST_F(LibraryViewModelTest, AFailedFirstLoadShowsTheStoresErrorAndRetryReloads)
{
    scriptContent(500);
    loadFirstPage();
    EXPECT_EQ(page->errorMessage(), std::nullopt);
    EXPECT_EQ(page->contentState(), State::Error);
    EXPECT_EQ(page->errorText(), "Server error: 500");

    seed(1);
    finish(page->refreshContent());
    EXPECT_EQ(page->contentState(), State::List);
}

TEST_F(LibraryViewModelTest, DeleteAsksTheBackendFirstAndRemovesEveryRowWithTheId)
{
    const QStringList ids = seed(3);
    loadFirstPage();
    const ContentItem doomed = store->content()[1];
    store->addContent(doomed); // a duplicate from a saving action
    ASSERT_EQ(rowIds().size(), 4);

    scriptPath("DELETE", "/api/content/" + doomed.id, 500);
    finish(page->deleteContent(doomed));
    EXPECT_EQ(rowIds().size(), 4);
    EXPECT_EQ(page->errorMessage(), "Server error: 500");

    finish(page->deleteContent(doomed));
    EXPECT_EQ(rowIds(), (QStringList{ids[0], ids[2]}));
    EXPECT_EQ(backend.journal("/api/content/" + doomed.id).size(), 2);

    // A second delete of the same item reports the backend's answer.
    finish(page->deleteContent(doomed));
    EXPECT_TRUE(page->errorMessage()->startsWith("Server error: 404"));
    EXPECT_EQ(rowIds(), (QStringList{ids[0], ids[2]}));
}

TEST_F(LibraryViewModelTest, AddURLSendsTheAddressAsTypedAndKeepsFailuresInTheOpenSheet)
{
    seed(1);
    loadFirstPage();
    LogCapture log;
    page->showAddURLFromHeader();
    page->setNewURL(" https://example.com/articles/reading-slowly ");
    page->addURL();
    EXPECT_TRUE(page->isAddingURL());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isAddingURL(); }, 10000));
    EXPECT_EQ(rowIds().size(), 2);
    EXPECT_FALSE(page->showingAddURL());
    EXPECT_EQ(page->newURL(), "");
    const QJsonArray fetched = backend.journal("/api/content/fetch");
    ASSERT_EQ(fetched.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(fetched[0]["body"].toString().toUtf8())["url"].toString(),
              " https://example.com/articles/reading-slowly ");
    EXPECT_EQ(log.withPrefix("[Library]"),
              (QStringList{"[Library] + button clicked, showing Add URL sheet",
                           "[Library] Adding URL:  https://example.com/articles/reading-slowly ",
                           "[Library] Successfully added: " + ContentRow::displayTitle(store->content().first())}));

    // With items listed, the page's error state stays away: the sheet shows the failure.
    page->setShowingAddURL(true);
    scriptPath("POST", "/api/content/fetch", 500);
    const QString longAddress = "https://example.com/" + QString(100'000, u'a');
    page->setNewURL(longAddress);
    page->addURL();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isAddingURL(); }, 10000));
    EXPECT_EQ(page->addURLError(), "Server error: 500");
    EXPECT_EQ(page->errorMessage(), "Server error: 500");
    EXPECT_TRUE(page->showingAddURL());
    EXPECT_EQ(page->newURL(), longAddress);
    EXPECT_EQ(page->contentState(), State::List);
    EXPECT_EQ(QJsonDocument::fromJson(backend.journal("/api/content/fetch").last()["body"].toString().toUtf8())["url"]
                  .toString()
                  .size(),
              longAddress.size());

    // Closed by a click beside it the text stays; by its close button it goes.
    page->setShowingAddURL(false);
    page->setShowingAddURL(true);
    EXPECT_EQ(page->addURLError(), "");
    EXPECT_EQ(page->newURL(), longAddress);
    page->closeAddURL();
    EXPECT_EQ(page->newURL(), "");
}

TEST_F(LibraryViewModelTest, CalmModeReadsTheCleanTextElseTheRawTextAndPreviewActionsCloseFirst)
{
    scriptContent(200, contentPage({
                           {"none", "Nothing to read", "url"},
                           {"empty-clean", std::nullopt, "url", std::nullopt, std::nullopt, "", "Raw body",
                            std::nullopt, std::nullopt, "https://example.com/a"},
                           {"clean", "Clean one", "url", std::nullopt, std::nullopt, "Clean body", "Raw body"},
                       }));
    loadFirstPage();
    page->readRowInCalmMode(0);
    EXPECT_FALSE(reader.isShowing());

    page->readRowInCalmMode(1);
    EXPECT_EQ(reader.title(), "Untitled");
    EXPECT_EQ(reader.content(), "Raw body");
    EXPECT_EQ(reader.sourceURL(), "https://example.com/a");
    EXPECT_EQ(reader.contentId(), "empty-clean");

    page->previewRow(2);
    ASSERT_TRUE(page->hasPreview());
    std::unique_ptr<ContentPreviewSheet> sheet(page->makePreviewSheet());
    EXPECT_EQ(sheet->excerpt(), "Clean body");
    QSignalSpy previewChanges(page.get(), &LibraryView::previewChanged);
    page->previewPlay();
    EXPECT_FALSE(page->hasPreview());
    EXPECT_EQ(listened, QStringList{"clean"});
    EXPECT_EQ(previewChanges.size(), 1);

    page->previewRow(2);
    page->previewReadInCalmMode();
    EXPECT_FALSE(page->hasPreview());
    EXPECT_EQ(reader.content(), "Clean body");

    page->listenRow(0);
    EXPECT_EQ(listened, (QStringList{"clean", "none"}));
}

} // namespace

namespace {

// A row and the preview opened from it tell one age: both read the clock the list last read,
// not the preview its own a few seconds later, which crossed into the next minute.
TEST_F(LibraryViewModelTest, ThePreviewTellsTheAgeItsRowTells)
{
    const QDateTime made = clock->now().addSecs(-(39 * 60 + 30));
    scriptContent(200, contentPage({{"a", "An article", "url", std::nullopt, std::nullopt, "Body", std::nullopt,
                                     made.toUTC().toString(Qt::ISODate)}}));
    loadFirstPage();
    page->setOnScreen(true);
    const auto rowAge = [&] { return page->model()->data(page->model()->index(0), LibraryListModel::DateRole).toString(); };
    const auto previewAge = [&] {
        page->previewRow(0);
        const std::unique_ptr<ContentPreviewSheet> sheet(page->makePreviewSheet());
        page->dismissPreview();
        return sheet->dateText();
    };
    EXPECT_EQ(rowAge(), "39 minutes ago");
    clock->advance(40'000);
    EXPECT_EQ(rowAge(), "39 minutes ago") << "until the list's next minute";
    EXPECT_EQ(previewAge(), "39 minutes ago");
    clock->advance(20'000);
    EXPECT_EQ(rowAge(), "40 minutes ago");
    EXPECT_EQ(previewAge(), "40 minutes ago");
}

} // namespace
