#include <QCursor>
#include <QGuiApplication>
#include <QJsonArray>
#include <QQuickWindow>
#include <QUrlQuery>
#include <X11/keysym.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

#include "foundation/Text.h"
#include "platform/XTestInjector.h"
#include "support/ContentScripts.h"
#include "support/KeyStrokes.h"
#include "support/LogCapture.h"
#include "support/LongTexts.h"
#include "support/MainThreadStall.h"
#include "support/MainViewFixture.h"
#include "support/ProcessResources.h"
#include "support/QmlWarnings.h"
#include "support/QuickWindowHost.h"
#include "support/SheetSettled.h"
#include "support/X11Screenshot.h"
#include "views/SheetHost.h"
#include "views/library/LibraryItems.h"
#include "views/library/LibraryView.h"

namespace {

// The Library page in the real window layout on the test session's X server, over the local
// backend. The user's hands are XTest: keys held as a person holds them, the wheel and the
// buttons of the pointer.
class LibraryScreenTest : public MainViewFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        ASSERT_NO_FATAL_FAILURE(MainViewFixture::SetUp());
    }

    // Signed in on the Library page, its first load over, with the window in front.
    void openLibrary()
    {
        ASSERT_NO_FATAL_FAILURE(toMainLayout());
        ASSERT_NO_FATAL_FAILURE(showLibrary());
    }
    void showLibrary()
    {
        model->setCurrentView(MainView::SidebarTab::Library);
        page = host->find("libraryPage")->property("viewModel").value<LibraryView*>();
        ASSERT_TRUE(page);
        host->window.requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host->window));
    }

    // The Library of `items`, its list scrolled down by the wheel as a person scrolls; the list.
    QQuickItem* libraryScrolledDown(const QList<ItemSpec>& items)
    {
        scriptContent(200, contentPage(items));
        openLibrary();
        QQuickItem* list = find("libraryList");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shownTitles().isEmpty(); }, 10000));
        for (int notch = 0; notch < 6; ++notch)
            wheel(list, 5);
        EXPECT_FALSE(list->property("atYBeginning").toBool()) << "the wheel did not scroll the list";
        return list;
    }

    // The search field, given the keyboard by a click.
    QQuickItem* clickSearchField()
    {
        QQuickItem* field = find("searchField");
        press("searchField");
        EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 10000)) << "the search field took no keyboard";
        return field;
    }

    // The titles of the rows the list has built, in list order.
    QStringList shownTitles()
    {
        QQuickItem* list = find("libraryList");
        QStringList titles;
        const int count = list->property("count").toInt();
        for (int index = 0; index < count; ++index) {
            QQuickItem* row = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
            if (row)
                titles.append(QuickWindowHost::find(row, "rowTitle")->property("text").toString());
        }
        return titles;
    }
    ::testing::AssertionResult showsTitles(const QStringList& titles)
    {
        if (QTest::qWaitFor([&] { return shownTitles() == titles; }, 10000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "shown: " << shownTitles().join(" | ").toStdString();
    }

    // Presses the button at the centre of the item named `name`, through the X server.
    void press(const QString& name, uint8_t button = 1)
    {
        QQuickItem* item = host->find(name);
        ASSERT_TRUE(item) << name.toStdString();
        ASSERT_TRUE(item->isVisible() && item->isEnabled()) << name.toStdString();
        pressAt(item, QPointF(item->width() / 2, item->height() / 2), button);
    }
    void pressAt(QQuickItem* item, QPointF point, uint8_t button = 1)
    {
        const QPoint global = item->mapToGlobal(point).toPoint();
        hands.moveTo(global.x(), global.y());
        hands.pressButton(button);
        hands.sync();
        hands.releaseButton(button);
        hands.sync();
    }
    // The scroll bar's handle, grabbed at its middle and pulled past the bottom of its track in one
    // stroke, as a hand does.
    void pullHandleToTheBottom(QQuickItem* bar)
    {
        const qreal middle = (bar->property("position").toReal() + bar->property("size").toReal() / 2) * bar->height();
        const QPoint grab = bar->mapToGlobal(QPointF(bar->width() / 2, middle)).toPoint();
        const int bottom = bar->mapToGlobal(QPointF(0, bar->height() + 40)).toPoint().y();
        hands.moveTo(grab.x(), grab.y());
        hands.pressButton(1);
        hands.sync();
        for (int y = grab.y(); y < bottom; y += 40) {
            hands.moveTo(grab.x(), y);
            hands.sync();
            QTest::qWait(16);
        }
        hands.moveTo(grab.x(), bottom);
        hands.releaseButton(1);
        hands.sync();
    }
    // One notch of the wheel over the list; returns once the list has moved (false at its end).
    bool wheel(QQuickItem* list, uint8_t button)
    {
        const qreal before = list->property("contentY").toReal();
        pressAt(list, QPointF(list->width() / 2, list->height() / 2), button);
        return QTest::qWaitFor([&] { return list->property("contentY").toReal() != before; }, 2000);
    }
    // Types `text` into the focused field, each key held for 120 ms.
    void type(const QString& text, QQuickItem* field)
    {
        for (QChar c : text) {
            const QString before = field->property("text").toString();
            const bool shifted = c == u':' || c.isUpper();
            const xcb_keysym_t keysym = c == u':' ? XK_semicolon
                                        : c == u'/' ? XK_slash
                                        : c == u'.' ? XK_period
                                        : c == u'-' ? XK_minus
                                        : c == u' ' ? XK_space
                                                    : xcb_keysym_t(c.toLower().unicode());
            if (shifted)
                hands.hold({XK_Shift_L, keysym}, 120);
            else
                hands.hold({keysym}, 120);
            ASSERT_TRUE(QTest::qWaitFor([&] { return field->property("text").toString() == before + c; }, 10000))
                << "typing " << QString(c).toStdString();
        }
    }
    QStringList contentOffsets() { return ContentScripts::askedOffsets(backend); }
    void scriptContent(int status, const QJsonValue& body = {}, int times = 1)
    {
        ContentScripts::scriptList(backend, status, body, times);
    }
    QQuickWindow* sheetWindow(const char* host)
    {
        auto* sheetHost = this->host->findObject<SheetHost>(QString::fromLatin1(host));
        if (!sheetHost)
            sheetHost = find("libraryPage")->findChild<SheetHost*>(QString::fromLatin1(host));
        return sheetHost ? sheetHost->window() : nullptr;
    }
    QQuickItem* inSheet(const char* host, const char* name)
    {
        QQuickWindow* window = sheetWindow(host);
        return window ? QuickWindowHost::find(window->contentItem(), QString::fromLatin1(name)) : nullptr;
    }

    XTestInjector hands;
    LibraryView* page = nullptr;
};

TEST_F(LibraryScreenTest, SegmentsChipsAndATypedSearchNarrowTheRows)
{
    scriptContent(200, contentPage(mixedLibrary()));
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    const QStringList all{"Reading slowly", "Team notes", "Morning briefing", "Untitled", "Invoice",
                          QString::fromUtf8("Caf\xC3\xA9 culture"), "Shouting"};
    ASSERT_TRUE(showsTitles(all));

    press("filterSegment_Articles");
    EXPECT_TRUE(showsTitles({"Reading slowly", "Team notes"}));
    press("filterSegment_Listened");
    EXPECT_TRUE(showsTitles({"Untitled", "Invoice"}));
    press("filterSegment_All");
    press("tagChip_Travel");
    EXPECT_TRUE(showsTitles({QString::fromUtf8("Caf\xC3\xA9 culture")}));
    press("tagChip_Travel");
    EXPECT_TRUE(showsTitles(all));

    QQuickItem* field = nullptr;
    ASSERT_NO_FATAL_FAILURE(field = clickSearchField());
    ASSERT_NO_FATAL_FAILURE(type("focus", field));
    // The list waits for a pause in the typing.
    EXPECT_EQ(shownTitles(), all);
    clock->advance(LibraryView::searchDebounceMs);
    EXPECT_TRUE(showsTitles({"Reading slowly", "Untitled"}));

    press("clearSearchButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->property("text").toString().isEmpty(); }, 10000));
    clock->advance(LibraryView::searchDebounceMs);
    EXPECT_TRUE(showsTitles(all));
}

// Typing a search and clearing it, over and over, leaves the program's files, sockets, threads
// and memory as it found them once the first few searches have built what every search uses.
// The tag chips are one radio group for the keyboard: one Tab stop, the chosen chip, whose
// arrows move the choice along the row and round its ends, as each chip is chosen the list is
// narrowed; Home and End choose the first and the last.
TEST_F(LibraryScreenTest, TheTagChipsAreOneTabStopWhoseArrowsMoveTheChoice)
{
    scriptContent(200, contentPage(mixedLibrary()));
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    const QStringList tags = page->tagChips();
    ASSERT_GE(tags.size(), 3);
    const auto focusedChip = [&] {
        QQuickItem* focused = host->window.activeFocusItem();
        return focused ? focused->objectName() : QString();
    };
    const auto keyTo = [&](xcb_keysym_t key, const QString& chip) {
        hands.hold({key}, 120);
        return QTest::qWaitFor([&] { return focusedChip() == chip; }, 10000);
    };
    // A click chooses a chip and gives it the keyboard.
    press("tagChip_" + tags[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->selectedTag() == tags[0]; }, 10000));
    ASSERT_EQ(focusedChip(), "tagChip_" + tags[0]);
    const QString next = tags[1];

    ASSERT_TRUE(keyTo(XK_Right, "tagChip_" + next)) << focusedChip().toStdString();
    EXPECT_EQ(page->selectedTag(), next);
    // Tab leaves the group, and comes back onto the chosen chip alone.
    hands.hold({XK_Tab}, 120);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !focusedChip().startsWith("tagChip"); }, 10000)) << focusedChip().toStdString();
    hands.hold({XK_Shift_L, XK_Tab}, 120);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusedChip() == "tagChip_" + next; }, 10000)) << focusedChip().toStdString();
    hands.hold({XK_Shift_L, XK_Tab}, 120);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !focusedChip().startsWith("tagChip"); }, 10000)) << focusedChip().toStdString();
    hands.hold({XK_Tab}, 120);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusedChip() == "tagChip_" + next; }, 10000)) << focusedChip().toStdString();

    ASSERT_TRUE(keyTo(XK_Home, "tagChipAll"));
    EXPECT_FALSE(page->hasSelectedTag());
    EXPECT_TRUE(showsTitles({"Reading slowly", "Team notes", "Morning briefing", "Untitled", "Invoice",
                             QString::fromUtf8("Caf\xC3\xA9 culture"), "Shouting"}));
    ASSERT_TRUE(keyTo(XK_Left, "tagChip_" + tags.last()));
    EXPECT_EQ(page->selectedTag(), tags.last());
    ASSERT_TRUE(keyTo(XK_Down, "tagChipAll"));
    EXPECT_FALSE(page->hasSelectedTag());
    ASSERT_TRUE(keyTo(XK_End, "tagChip_" + tags.last()));
    EXPECT_EQ(page->selectedTag(), tags.last());
    // A click on the chosen chip clears the choice: Tab goes on from the chip, and comes back to
    // "All", the stop again.
    press("tagChip_" + tags.last());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->hasSelectedTag(); }, 10000));
    hands.hold({XK_Tab}, 120);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !focusedChip().startsWith("tagChip"); }, 10000)) << focusedChip().toStdString();
    hands.hold({XK_Shift_L, XK_Tab}, 120);
    EXPECT_TRUE(QTest::qWaitFor([&] { return focusedChip() == "tagChipAll"; }, 10000)) << focusedChip().toStdString();
}

TEST_F(LibraryScreenTest, SearchingAgainAndAgainLeavesFilesThreadsAndMemoryAsTheyWere)
{
    scriptContent(200, contentPage(mixedLibrary()));
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    const QStringList all = shownTitles();
    ASSERT_FALSE(all.isEmpty());
    QQuickItem* field = nullptr;
    ASSERT_NO_FATAL_FAILURE(field = clickSearchField());
    const auto searchAndClear = [&] {
        ASSERT_NO_FATAL_FAILURE(type("note", field));
        clock->advance(LibraryView::searchDebounceMs);
        ASSERT_TRUE(showsTitles({"Team notes"}));
        for (int typed = 0; typed < 4; ++typed)
            hands.hold({XK_BackSpace}, 120);
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->property("text").toString().isEmpty(); }, 10000));
        clock->advance(LibraryView::searchDebounceMs);
        ASSERT_TRUE(showsTitles(all));
    };
    const auto settled = [&] {
        host->engine.collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return ProcessResources::now();
    };
    for (int round = 0; round < 5; ++round)
        ASSERT_NO_FATAL_FAILURE(searchAndClear());
    const ProcessResources before = settled();
    for (int round = 0; round < 30; ++round)
        ASSERT_NO_FATAL_FAILURE(searchAndClear());
    const ProcessResources after = settled();
    // Idle pooled threads, and what they hold, may end meanwhile: fewer is as good as the same.
    EXPECT_LE(after.files, before.files) << "open files and sockets";
    EXPECT_LE(after.threads, before.threads);
    EXPECT_LT(after.anonymousKiB - before.anonymousKiB, 512) << "kB of memory kept by 30 more searches";
}

TEST_F(LibraryScreenTest, ScrollingToTheEndLoadsTheNextPageUnlessTheListIsNarrowed)
{
    QList<ItemSpec> firstPage;
    for (int i = 0; i < 20; ++i)
        firstPage.append({QStringLiteral("id-%1").arg(i), QStringLiteral("Article %1").arg(i), "url",
                          QStringList{"Reading"}, "A summary long enough to fill a line of the row.", std::nullopt,
                          std::nullopt, "2026-12-01T10:00:00Z", 1200});
    scriptContent(200, contentPage(firstPage));
    QList<ItemSpec> secondPage{{"id-20", "Article 20", "url"}};
    scriptContent(200, contentPage(secondPage, 20));
    // A short window, so that the first rows built are far from the end of the page.
    host->window.resize(1200, 480);
    host->root()->setHeight(480);
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownTitles().isEmpty(); }, 10000));
    EXPECT_EQ(contentOffsets(), QStringList{"0"});

    QQuickItem* list = find("libraryList");
    for (int notch = 0; notch < 100 && contentOffsets().size() < 2; ++notch)
        wheel(list, 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->model()->rowCount() == 21; }, 10000));
    EXPECT_EQ(contentOffsets(), (QStringList{"0", "20"}));

    // Back to the top with a type filter on: the rows that come into view never ask.
    press("filterSegment_Articles");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->selectedFilter() == ContentFilter::Articles && !page->isFiltering(); }, 10000));
    store->setHasMoreContent(true);
    while (wheel(list, 5)) {
    }
    EXPECT_EQ(contentOffsets(), (QStringList{"0", "20"}));
}

// Rows of unequal heights (with and without a summary), so that the list only estimates its
// length, as it does for a real library. The user pulls the scroll bar's handle to the bottom
// again and again: each pull shows the last row and brings the next page, however big.
TEST_F(LibraryScreenTest, DraggingTheScrollBarToTheEndShowsTheLastRowAndLoadsTheNextPage)
{
    const QList<int> pageSizes{500, 500, 500, 500, 520, 20, 1};
    int loaded = 0;
    for (int size : pageSizes) {
        QList<ItemSpec> page;
        for (int i = loaded; i < loaded + size; ++i) {
            ItemSpec spec{QStringLiteral("id-%1").arg(i), QStringLiteral("Article %1").arg(i), "url"};
            if (i % 7 < 3)
                spec.aiSummary = QStringLiteral("A summary long enough to fill a line of the row, and then a "
                                                "second one below it, as the longest summaries of a library do.");
            if (i % 5 == 0)
                spec.aiTags = QStringList{"Reading", "Travel"};
            page.append(spec);
        }
        scriptContent(200, contentPage(page, loaded));
        loaded += size;
    }
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    QQuickItem* bar = find("libraryScrollBar");

    // A page may come while the hand still pulls; every pull that ends at the bottom brings one.
    for (int pull = 1; page->store()->hasMoreContent() && pull < pageSizes.size(); ++pull) {
        SCOPED_TRACE(pull);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && bar->height() > 0; }, 10000));
        const qsizetype asked = contentOffsets().size();
        ASSERT_NO_FATAL_FAILURE(pullHandleToTheBottom(bar));
        ASSERT_TRUE(QTest::qWaitFor([&] { return contentOffsets().size() > asked; }, 10000))
            << "asked for: " << contentOffsets().join(",").toStdString() << "; last rows built: "
            << shownTitles().mid(shownTitles().size() - 3).join(" | ").toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->store()->isLoadingMoreContent(); }, 10000));
    }
    EXPECT_EQ(page->model()->rowCount(), loaded);
    ASSERT_NO_FATAL_FAILURE(pullHandleToTheBottom(bar));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownTitles().contains(QStringLiteral("Article %1").arg(loaded - 1)); }, 10000))
        << "last rows built: " << shownTitles().mid(shownTitles().size() - 3).join(" | ").toStdString();
}

// Refreshes that bring new items while Home shows the recent reads, then the Library's own:
// the rows that leave go without one binding of theirs reading a row object gone before it.
TEST_F(LibraryScreenTest, RefreshesThatReplaceHomesReadsLeaveNoQmlWarning)
{
    ASSERT_NO_FATAL_FAILURE(toMainLayout());
    const auto save = [&](const QString& title) {
        ASSERT_TRUE(finish(api->saveTextContent(QStringLiteral("Text of ") + title, title, "text", std::nullopt)).succeeded());
    };
    const auto firstRead = [&] {
        QQuickItem* title = find("readRow0") ? QuickWindowHost::find(find("readRow0"), "readTitle") : nullptr;
        return title ? title->property("text").toString() : QString();
    };
    const QmlWarnings warnings(host->engine);
    for (const char* title : {"Old one", "Old two", "Old three"})
        ASSERT_NO_FATAL_FAILURE(save(QString::fromLatin1(title)));
    finish(store->loadContent(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstRead() == "Old three"; }, 10000)) << firstRead().toStdString();
    for (const char* title : {"New one", "New two", "New three"})
        ASSERT_NO_FATAL_FAILURE(save(QString::fromLatin1(title)));
    finish(store->loadContent(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstRead() == "New three"; }, 10000)) << firstRead().toStdString();

    ASSERT_NO_FATAL_FAILURE(showLibrary());
    ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("Newest")));
    press("refreshButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownTitles().isEmpty() && shownTitles().first() == "Newest"; }, 10000));
    EXPECT_EQ(warnings.lines(), QStringList()) << warnings.summary();
}

// A refresh that brings new items while the list is scrolled down shows the list from its top,
// with the new first rows in view and the keyboard's row on the first.
TEST_F(LibraryScreenTest, ARefreshShowsTheListFromItsTop)
{
    QList<ItemSpec> older;
    for (int i = 0; i < 20; ++i)
        older.append({QStringLiteral("id-%1").arg(i), QStringLiteral("Article %1").arg(i), "url"});
    QQuickItem* list = nullptr;
    ASSERT_NO_FATAL_FAILURE(list = libraryScrolledDown(older));

    QList<ItemSpec> fresh{{"new-1", "Fresh news", "url"}, {"new-2", "Fresher news", "url"}};
    scriptContent(200, contentPage(fresh + older));
    press("refreshButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->model()->rowCount() == 22; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->property("atYBeginning").toBool(); }, 10000))
        << "contentY " << list->property("contentY").toReal();
    EXPECT_EQ(shownTitles().value(0), "Fresh news");
    EXPECT_EQ(list->property("currentIndex").toInt(), 0);
}

// A search typed while the list is scrolled down shows its rows from the first, although the
// rows that stay in the list keep their place in it.
TEST_F(LibraryScreenTest, ASearchShowsItsRowsFromTheTop)
{
    QList<ItemSpec> items;
    for (int i = 0; i < 60; ++i)
        items.append({QStringLiteral("id-%1").arg(i), QStringLiteral("%1 %2").arg(i % 2 ? "Article" : "Garden").arg(i), "url"});
    QQuickItem* list = nullptr;
    ASSERT_NO_FATAL_FAILURE(list = libraryScrolledDown(items));

    QQuickItem* field = nullptr;
    ASSERT_NO_FATAL_FAILURE(field = clickSearchField());
    ASSERT_NO_FATAL_FAILURE(type("garden", field));
    clock->advance(LibraryView::searchDebounceMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->model()->rowCount() == 30; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->property("atYBeginning").toBool(); }, 10000))
        << "contentY " << list->property("contentY").toReal();
    EXPECT_EQ(shownTitles().value(0), "Garden 0");
}

// The menu key on the list opens the current row's menu on its first entry, as Down would:
// Return then takes that entry.
TEST_F(LibraryScreenTest, TheMenuKeyOpensTheRowMenuOnItsFirstEntry)
{
    scriptContent(200, contentPage(mixedLibrary()));
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    QQuickItem* list = find("libraryList");
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible() && list->property("count").toInt() > 0; }, 10000));
    KeyStrokes hand;
    ASSERT_TRUE(hand.tabTo(list));
    ASSERT_TRUE(hand.press({XK_Down}));
    ASSERT_TRUE(hand.press({XK_Menu}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("menuPreview") && find("menuPreview")->isVisible(); }, 10000));
    EXPECT_TRUE(find("menuPreview")->property("highlighted").toBool());
    for (const char* other : {"menuListen", "menuReadInCalmMode", "menuDelete"})
        EXPECT_FALSE(find(other)->property("highlighted").toBool()) << other;

    hand.keys().hold({XK_Return}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->hasPreview(); }, 10000));
    const std::unique_ptr<ContentPreviewSheet> preview(page->makePreviewSheet());
    EXPECT_EQ(preview->item().id, store->content().at(1).id) << "the row the keyboard was on";
}

TEST_F(LibraryScreenTest, AFailedFirstLoadShowsTheErrorAndRetryReloads)
{
    scriptContent(500);
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_TRUE(find("errorState")->isVisible());
    EXPECT_EQ(find("errorText")->property("text").toString(), "Server error: 500");
    EXPECT_FALSE(find("emptyState")->isVisible());

    scriptContent(200, contentPage(mixedLibrary()));
    press("retryButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("libraryList")->isVisible(); }, 10000));
    EXPECT_FALSE(find("errorState")->isVisible());

    // A server error on refresh is kept; two unauthorised replies end the session.
    scriptContent(500);
    press("refreshButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->errorMessage() == "Server error: 500"; }, 10000));
    EXPECT_TRUE(find("libraryList")->isVisible());
    scriptContent(401, QJsonObject{{"error", "expired"}}, 2);
    press("refreshButton");
    EXPECT_TRUE(shows(Screen::SignIn));
}

TEST_F(LibraryScreenTest, TheRowMenuDeletesAndAddURLPutsTheSavedPageOnTop)
{
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    for (const char* title : {"First note", "Second note"})
        ASSERT_TRUE(finish(api->saveTextContent(QStringLiteral("Text of ") + title, title, "text", std::nullopt))
                        .succeeded());
    press("refreshButton");
    ASSERT_TRUE(showsTitles({"Second note", "First note"}));

    QQuickItem* row = find("contentRow_0");
    const QString doomed = store->content().first().id;
    pressAt(row, QPointF(40, row->height() / 2), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("menuDelete") && find("menuDelete")->isVisible(); }, 10000));
    press("menuDelete");
    ASSERT_TRUE(showsTitles({"First note"}));
    EXPECT_EQ(backend.journal("/api/content/" + doomed).first()["method"].toString(), "DELETE");

    press("addURLHeaderButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheetWindow("addURLSheetHost") && sheetWindow("addURLSheetHost")->isExposed(); }, 10000));
    QQuickItem* field = inSheet("addURLSheetHost", "addURLField");
    ASSERT_TRUE(field);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 10000));

    // A failure stays in the open sheet, in red.
    backend.script({{"method", "POST"}, {"path", "/api/content/fetch"}, {"status", 500},
                    {"body", QJsonObject{{"error", "scripted"}}}});
    ASSERT_NO_FATAL_FAILURE(type("https://example.com/articles/reading-slowly", field));
    QQuickItem* add = inSheet("addURLSheetHost", "addURLButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheetSettled(sheetWindow("addURLSheetHost")); }, 10000));
    pressAt(add, QPointF(add->width() / 2, add->height() / 2));
    QQuickItem* caption = inSheet("addURLSheetHost", "addURLError");
    ASSERT_TRUE(QTest::qWaitFor([&] { return caption->isVisible(); }, 10000))
        << "adding " << page->isAddingURL() << " url " << page->newURL().toStdString() << " fetches "
        << backend.journal("/api/content/fetch").size() << " sheet at " << sheetWindow("addURLSheetHost")->x() << ","
        << sheetWindow("addURLSheetHost")->y() << " showing " << page->showingAddURL();
    EXPECT_EQ(caption->property("text").toString(), "Server error: 500");

    // The caption grows the sheet: its window follows before the button is where it shows.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto top = [](QQuickItem* item) { return item->mapToScene(QPointF()).y(); };
        return sheetSettled(sheetWindow("addURLSheetHost")) && top(caption) >= top(field) + field->height()
               && top(add) >= top(caption) + caption->height();
    }, 10000));
    pressAt(add, QPointF(add->width() / 2, add->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->showingAddURL(); }, 10000))
        << "fetches " << backend.journal("/api/content/fetch").size() << " error " << page->addURLError().toStdString()
        << " window " << sheetWindow("addURLSheetHost")->geometry().y() << "+" << sheetWindow("addURLSheetHost")->height()
        << " button " << add->mapToGlobal(QPointF()).y() << " pointer " << QCursor::pos().y() << " enabled "
        << add->isEnabled();
    EXPECT_EQ(shownTitles().size(), 2);
    EXPECT_EQ(shownTitles().last(), "First note");
    EXPECT_EQ(store->content().first().sourceUrl, "https://example.com/articles/reading-slowly");
}

TEST_F(LibraryScreenTest, AClickPreviewsAndThePreviewsButtonsCloseItBeforeActing)
{
    QList<ItemSpec> items{{"big", "A long read", "url", [] {
                               QStringList tags{""};
                               for (int i = 0; i < 200; ++i)
                                   tags.append(QStringLiteral("tag %1").arg(i));
                               return tags;
                           }(),
                           "Summary", "", QString(2'000'000, u'w'), "2024-05-01T10:00:00Z", 400'000,
                           "https://example.com/long"}};
    scriptContent(200, contentPage(items));
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_TRUE(showsTitles({"A long read"}));
    QQuickItem* row = find("contentRow_0");
    pressAt(row, QPointF(40, row->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheetWindow("previewSheet") && sheetWindow("previewSheet")->isExposed(); }, 10000));
    QQuickWindow* sheet = sheetWindow("previewSheet");
    // The sheet keeps its size whatever the item holds.
    EXPECT_EQ(sheet->width(), 480 + 2 * SheetHost::margin);
    EXPECT_EQ(sheet->height(), 520 + 2 * SheetHost::margin);
    QQuickItem* excerpt = inSheet("previewSheet", "previewExcerpt");
    EXPECT_EQ(excerpt->property("text").toString(), QString(500, u'w') + "...");
    EXPECT_EQ(inSheet("previewSheet", "previewTitle")->property("text").toString(), "A long read");
    // Kept for a person to look at: the preview stands apart from the sheet's frame.
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        AppSettings::shared().setThemeMode(mode);
        EXPECT_TRUE(saveX11Screenshot(*sheet, mode == ThemeMode::Dark ? "previewSheet-dark" : "previewSheet-light"));
    }
    AppSettings::shared().setThemeMode(ThemeMode::System);

    QQuickItem* listen = inSheet("previewSheet", "previewListenButton");
    pressAt(listen, QPointF(listen->width() / 2, listen->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheetWindow("previewSheet"); }, 10000));
    EXPECT_FALSE(page->hasPreview());
    // The listen flow asked for the item's audio.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QJsonArray asked = backend.journal("/api/audio");
        return !asked.isEmpty() && asked.last()["query"].toString().contains("contentId=big");
    }, 10000));
}

// A mail wrapped by hand and indented with tabs shows in the preview as running prose, in both
// appearances: each paragraph takes the lines the preview's width gives it.
TEST_F(LibraryScreenTest, APreviewRunsAHandWrappedTextOnInBothAppearances)
{
    const QString mail = QStringLiteral("Dear Ada,\r\n\r\n\tThe gardens of the city\r\nopened on Monday,   and\r\n"
                                        "the first\tvisitors\r\ncame early.\r\nThe paths\r\nare wide\r\nand the\r\n"
                                        "benches\r\nnew.\r\n\r\n\t\tSee you there\r\n");
    scriptContent(200, contentPage({{"mail", "City gardens", "email", QStringList{}, std::nullopt, std::nullopt, mail,
                                     "2024-05-01T10:00:00Z", 40, std::nullopt}}));
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_TRUE(showsTitles({"City gardens"}));
    QQuickItem* row = find("contentRow_0");
    pressAt(row, QPointF(40, row->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheetWindow("previewSheet") && sheetWindow("previewSheet")->isExposed(); }, 10000));
    QQuickWindow* sheet = sheetWindow("previewSheet");
    QQuickItem* excerpt = inSheet("previewSheet", "previewExcerpt");
    EXPECT_EQ(excerpt->property("text").toString(),
              "Dear Ada,\n\nThe gardens of the city opened on Monday, and the first visitors came early. The paths "
              "are wide and the benches new.\n\nSee you there");
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        const char* name = mode == ThemeMode::Dark ? "previewRagged-dark" : "previewRagged-light";
        SCOPED_TRACE(name);
        AppSettings::shared().setThemeMode(mode);
        // Kept for a person to look at.
        EXPECT_TRUE(saveX11Screenshot(*sheet, name));
        // The greeting, an empty line, the paragraph on at most three lines, an empty line, the
        // closing line.
        EXPECT_LE(excerpt->property("lineCount").toInt(), 7);
        EXPECT_FALSE(excerpt->property("truncated").toBool());
    }
    AppSettings::shared().setThemeMode(ThemeMode::System);
}

// A refresh that brings a page of 20 MB (long articles, one with a title and a summary of a
// book's length and no server tags) leaves the window answering while the page is read; the
// page is listed, and its rows lay out only the start of the long texts.
TEST_F(LibraryScreenTest, APageOfTwentyMegabytesIsListedWhileTheWindowGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    QJsonObject page = LongTexts::libraryPage(20 * 1024 * 1024, 20);
    QJsonArray items = page["items"].toArray();
    QJsonObject book = items[0].toObject();
    const QString title = LongTexts::prose(100'000);
    book["title"] = title;
    book["aiSummary"] = LongTexts::prose(200'000);
    book.remove("aiTags");
    items[0] = book;
    page["items"] = items;
    scriptContent(200, page);

    QStringList expected{Text::preview(title)};
    for (int i = 1; i < 20; ++i)
        expected.append(QStringLiteral("Long read %1").arg(i));
    // The list builds the rows in view: the first of the expected ones.
    const auto listed = [&] {
        const QStringList shown = shownTitles();
        return !shown.isEmpty() && shown == expected.mid(0, shown.size());
    };
    // Measured while the page is read: from the moment it has arrived whole to its last item.
    LogCapture log;
    MainThreadStall stall;
    log.onLine([&](const QString& line) {
        if (line.startsWith("[API] Status: 200, Body size: "))
            stall.restart();
        else if (line.startsWith("[API] Decoded "))
            stall.stop();
    });
    press("refreshButton");
    ASSERT_TRUE(stall.waitUntil(listed, 30000)) << "shown: " << shownTitles().join(" | ").toStdString();
    RecordProperty("longestStallMs", int(stall.longestMs()));
    EXPECT_LT(stall.longestMs(), 100) << "the window was busy that long while the page was read";

    QQuickItem* first = nullptr;
    QMetaObject::invokeMethod(find("libraryList"), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 0));
    ASSERT_TRUE(first);
    EXPECT_EQ(QuickWindowHost::find(first, "rowSummary")->property("text").toString(),
              Text::preview(book["aiSummary"].toString()));
}

} // namespace
