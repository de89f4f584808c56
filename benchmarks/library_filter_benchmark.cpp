// The Library page over 10,000 items (one in ten without AI tags, 2,000-character texts): a
// typed search per keystroke on the C++ side and to the frame on the real display, the list's
// first frame, and a page of 20 appended at the end of the list. Pages come from a bare
// loopback server in this process that answers at once, so the figures are the program's own.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <benchmark/benchmark.h>
#include <memory>

#include "app/QmlModule.h"
#include "services/AutoTaggingService.h"
#include "services/ContentStore.h"
#include "support/EventLoop.h"
#include "support/SearchTyping.h"
#include "support/QuickFrames.h"
#include "support/OfflineAPI.h"
#include "support/VirtualScheduler.h"
#include "views/library/LibraryView.h"

namespace {

constexpr int libraryItems = 10'000;
const QStringList keystrokes{"m", "ma", "mac", "mach", "machi", "machin", "machine", "machine ", "machine l",
                             "machine le", "machine lea", "machine lear", "machine learn"};

// Item `n` as the backend sends it.
QJsonObject itemJson(qint64 n)
{
    static const QStringList words{"reading", "python", "code", "market", "growth", "machine", "learning",
                                   "research", "garden", "city", "focus", "startup", "founder", "climate"};
    QString text;
    for (qint64 w = n; text.size() < 2000; ++w)
        text += words[w % words.size()] + QLatin1Char(' ');
    text.truncate(2000);
    QJsonObject item{{"id", QStringLiteral("item-%1").arg(n)},
                     {"title", QStringLiteral("Article %1 on %2").arg(n).arg(words[n % words.size()])},
                     {"type", n % 3 == 0 ? "url" : n % 3 == 1 ? "text" : "listened"},
                     {"cleanText", text},
                     {"aiSummary", QStringLiteral("A summary of article %1 about %2 and %3.")
                                       .arg(n)
                                       .arg(words[(n + 3) % words.size()], words[(n + 5) % words.size()])},
                     {"wordCount", 320},
                     {"createdAt", "2026-12-01T10:00:00Z"}};
    if (n % 10 != 0)
        item.insert("aiTags", QJsonArray{words[n % 7], words[(n + 2) % 9], "Library"});
    return item;
}

// Answers each content list request at once with the page it asks for; the library never ends.
class PageServer : public QTcpServer {
public:
    PageServer()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [socket] { answer(socket); });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }

private:
    static void answer(QTcpSocket* socket)
    {
        const QByteArray request = socket->readAll();
        const QByteArray line = request.left(request.indexOf("\r\n"));
        const QUrl target(QString::fromLatin1(line.split(' ').value(1)));
        const QUrlQuery query(target);
        const qint64 offset = query.queryItemValue("offset").toLongLong();
        const qint64 limit = query.queryItemValue("limit").toLongLong();
        QJsonArray items;
        for (qint64 n = offset; n < offset + limit; ++n)
            items.append(itemJson(n));
        const QByteArray body = QJsonDocument(QJsonObject{{"items", items}, {"count", items.size()},
                                                          {"offset", offset}, {"limit", limit}})
                                    .toJson(QJsonDocument::Compact);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }
};

// The shared store filled with the library, page by page as scrolling fills it, and a page
// over it. Each append is timed from the store's announcement to the page having applied it:
// the index entries (with the tags of new items) and the list model's diff.
struct Library {
    Library()
    {
        registerKelvoraQmlModule();
        QObject::connect(&store, &ContentStore::contentChanged, [this] { handlerStart.start(); });
        page.setStore(&store);
        QObject::connect(&store, &ContentStore::contentChanged, [this] { lastHandlerMs = handlerStart.nsecsElapsed() / 1e6; });
        page.setupSearchDebounce();
        store.loadContent(true);
        runEventLoopUntil([&] { return !store.isLoadingContent(); }, 20000, 0);
        while (store.content().size() < libraryItems && appendPage()) {
        }
    }
    // Loads the next page; false when it did not arrive.
    bool appendPage()
    {
        const qsizetype before = store.content().size();
        store.loadMoreContent();
        return runEventLoopUntil([&] { return store.content().size() > before && !store.isLoadingMoreContent(); },
                                 20000, 0);
    }

    ScopedScheduler clock;
    NotificationCenter center;
    OfflineAPI offline{center};
    PageServer server;
    APIService api{offline.network, offline.auth, server.url()};
    AutoTaggingService tagger;
    ContentStore store{api, tagger, nullptr};
    LibraryView page{*clock};
    QElapsedTimer handlerStart;
    double lastHandlerMs = 0;
};

Library& library()
{
    static Library* shared = new Library;
    return *shared;
}

void BM_KeystrokeFilterAndModelUpdate(benchmark::State& state)
{
    Library& lib = library();
    qsizetype key = 0;
    for (auto _ : state) {
        lib.page.setSearchText(keystrokes[key++ % keystrokes.size()]);
        QElapsedTimer clock;
        clock.start();
        lib.clock->advance(LibraryView::searchDebounceMs);
        runEventLoopUntil([&] { return !lib.page.isFiltering(); }, 20000, 0);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (key % keystrokes.size() == 0) {
            lib.page.setSearchText(QString());
            lib.clock->advance(LibraryView::searchDebounceMs);
            runEventLoopUntil([&] { return !lib.page.isFiltering(); }, 20000, 0);
        }
    }
    state.counters["rows"] = lib.page.model()->rowCount();
}
BENCHMARK(BM_KeystrokeFilterAndModelUpdate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(130);

void BM_AppendPageOfTwenty(benchmark::State& state)
{
    Library& lib = library();
    lib.page.clearSearch();
    lib.clock->advance(LibraryView::searchDebounceMs);
    for (auto _ : state) {
        if (!lib.appendPage())
            return state.SkipWithError("no page");
        state.SetIterationTime(lib.lastHandlerMs / 1e3);
    }
    state.counters["items"] = double(lib.store.content().size());
}
BENCHMARK(BM_AppendPageOfTwenty)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);



// The Library page, as the window builds it, over the shared store of 10,000 items, in a
// window of the program's one engine.
struct PageWindow {
    PageWindow()
    {
        window.resize(1000, 760);
        window.show();
        waitForFrame(&window);
    }
    // Builds the page; false when it did not load.
    bool build(Library& lib)
    {
        page.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{"contentStore", QVariant::fromValue(&lib.store)}, {"width", 1000}, {"height", 760}})));
        if (!page)
            return false;
        page->setParentItem(window.contentItem());
        return true;
    }
    LibraryView* viewModel() const { return page ? page->property("viewModel").value<LibraryView*>() : nullptr; }

    QQmlEngine engine;
    QQmlComponent component{&engine,
                            QUrl(QStringLiteral("qrc:/qt-project.org/imports/Kelvora/views/library/LibraryView.qml"))};
    QQuickWindow window;
    std::unique_ptr<QQuickItem> page;
};

void BM_ListFirstFrameWithTenThousandItems(benchmark::State& state)
{
    if (!onDisplay())
        return state.SkipWithError("needs an X server");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    Library& lib = library();
    PageWindow shown;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (!shown.build(lib) || !waitForFrame(&shown.window))
            return state.SkipWithError("no frame");
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        shown.page.reset();
        waitForFrame(&shown.window);
    }
}
BENCHMARK(BM_ListFirstFrameWithTenThousandItems)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A new page over the full store: its index and first list, without drawing.
void BM_NewPageOverTenThousand(benchmark::State& state)
{
    Library& lib = library();
    for (auto _ : state) {
        LibraryView page(*lib.clock);
        page.setStore(&lib.store);
        benchmark::DoNotOptimize(page.model()->rowCount());
    }
}
BENCHMARK(BM_NewPageOverTenThousand)->Unit(benchmark::kMillisecond)->Iterations(10);

// A bare Qt Quick window on the same display, to read the figure above as a ratio.
void BM_BareQuickWindowToFirstFrame(benchmark::State& state)
{
    runBareQuickViewToFirstFrame(state, QSize(1000, 760));
}
BENCHMARK(BM_BareQuickWindowToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The page over the 10,000 items in a window of the display, drawn by the software renderer on
// this thread, once its first frame is shown; none, with `state` skipped, without a display or
// a page.
std::unique_ptr<PageWindow> shownPage(benchmark::State& state)
{
    if (!onDisplay()) {
        state.SkipWithError("needs an X server");
        return nullptr;
    }
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    auto shown = std::make_unique<PageWindow>();
    if (!shown->build(library()) || !waitForFrame(&shown->window) || !shown->viewModel()) {
        state.SkipWithError("no first frame of the page");
        return nullptr;
    }
    return shown;
}

// What a user typing into the search field meets, on the real display, over the page alone
// (SearchTyping.h says what is measured).
void BM_TypingIntoSearch(benchmark::State& state)
{
    const std::unique_ptr<PageWindow> shown = shownPage(state);
    if (!shown)
        return;
    Library& lib = library();
    LibraryView* page = shown->viewModel();
    page->setupSearchDebounce();
    // The page's virtual clock kept in step with the real one.
    QElapsedTimer real;
    real.start();
    qint64 followed = 0;
    runSearchTyping(state, shown->window, *shown->page, *page, [&] {
        lib.clock->advance(real.elapsed() - followed);
        followed = real.elapsed();
    });
}
BENCHMARK(BM_TypingIntoSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// From the debounce's end (the keystroke's filter) to the frame that shows its rows.
void BM_KeystrokeToFrame(benchmark::State& state)
{
    const std::unique_ptr<PageWindow> shown = shownPage(state);
    if (!shown)
        return;
    Library& lib = library();
    LibraryView* page = shown->viewModel();
    qsizetype key = 0;
    for (auto _ : state) {
        page->setSearchText(keystrokes[key++ % keystrokes.size()]);
        // The frame that counts is the first one drawn after the pass landed: the software
        // renderer draws on this thread, so such a frame shows its rows. A pass whose rows on
        // screen are those already shown changes nothing to draw: the frame is asked for.
        bool landed = false;
        bool drawn = false;
        const QMetaObject::Connection landing = QObject::connect(page, &LibraryView::filteringChanged, page, [&] {
            landed = landed || !page->isFiltering();
            if (landed)
                shown->window.update();
        });
        const QMetaObject::Connection drawing = QObject::connect(&shown->window, &QQuickWindow::frameSwapped, &shown->window,
                                                                 [&] { drawn = drawn || landed; });
        QElapsedTimer clock;
        clock.start();
        lib.clock->advance(LibraryView::searchDebounceMs);
        const bool shownRows = runEventLoopUntil([&] { return drawn; }, 10000, 0);
        QObject::disconnect(landing);
        QObject::disconnect(drawing);
        if (!shownRows)
            return state.SkipWithError("no frame");
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_KeystrokeToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(26);

} // namespace
