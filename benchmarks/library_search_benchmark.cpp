// Typing into the Library's search in the main window as a user meets it: signed in on the local
// backend with a library of 10,000 items (each with a short text: the search never reads it), on the real
// display, with the program's own renderer and clock. SearchTyping.h says what is measured.
#include <QQuickItem>
#include <benchmark/benchmark.h>

#include "support/ContentScripts.h"
#include "support/EventLoop.h"
#include "support/FindItem.h"
#include "support/LongTexts.h"
#include "support/QuickFrames.h"
#include "support/SearchTyping.h"
#include "support/SignedInWindow.h"

namespace {

constexpr int libraryItems = 10'000;
constexpr qsizetype itemTextLength = 300;

// The page's view model: what a loader builds is in the item tree, not under the root object.
LibraryView* libraryViewModel(QQuickItem* item)
{
    if (auto* found = item->findChild<LibraryView*>(QStringLiteral("libraryViewModel"), Qt::FindDirectChildrenOnly))
        return found;
    for (QQuickItem* child : item->childItems())
        if (LibraryView* found = libraryViewModel(child))
            return found;
    return nullptr;
}

void BM_TypingIntoSearchOfTheMainWindow(benchmark::State& state)
{
    if (!onDisplay())
        return state.SkipWithError("needs an X server");
    SignedInWindow signedIn;
    if (!signedIn.ready)
        return state.SkipWithError("no sign-in on the local backend; run inside scripts/test-session.sh");
    ContentScripts::scriptList(signedIn.backend, 200,
                               LongTexts::libraryPage(libraryItems * itemTextLength * 2, libraryItems), 5);
    signedIn.content.loadContent(true);
    if (!runEventLoopUntil([&] { return signedIn.content.content().size() >= libraryItems; }, 120000, 1000))
        return state.SkipWithError("the library did not arrive");
    signedIn.model->setCurrentView(MainView::SidebarTab::Library);
    LibraryView* page = nullptr;
    QQuickItem* pageItem = nullptr;
    if (!runEventLoopUntil([&] {
            page = libraryViewModel(signedIn.root.get());
            pageItem = page ? qobject_cast<QQuickItem*>(page->parent()) : nullptr;
            return pageItem && pageItem->isVisible();
        }, 10000, 1000))
        return state.SkipWithError("no Library page");
    waitForFrame(&signedIn.window);
    runSearchTyping(state, signedIn.window, *pageItem, *page, [] {});
}
BENCHMARK(BM_TypingIntoSearchOfTheMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
