#pragma once

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <X11/keysym.h>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <functional>
#include <optional>
#include <vector>

#include "EventLoop.h"
#include "Samples.h"
#include "platform/XTestInjector.h"
#include "views/library/LibraryView.h"

// A user typing into the Library's search field, on the real display: "machine learn" typed key
// by key through the X server (a key every 120 ms, each held 60 ms, with a pause of a little over
// the debounce after the first word, so that the next key comes while that word's search runs),
// then the field cleared with its clear button. `followClock` runs at every turn of the wait
// loops (a page on virtual time keeps its clock in step with the real one there).
// "longest_key_to_frame_ms" is the longest a typed key waited for the frame that shows it (the
// window's thread busy meanwhile); "last_key_to_results_ms" runs from the last key to the frame
// that shows its rows, the 300 ms pause included, and "clear_to_results_ms" likewise from the
// clearing click.
inline void runSearchTyping(benchmark::State& state, QQuickWindow& window, QQuickItem& root, LibraryView& page,
                            const std::function<void()>& followClock)
{
    QQuickItem* field = root.findChild<QQuickItem*>(QStringLiteral("searchField"));
    QQuickItem* clear = root.findChild<QQuickItem*>(QStringLiteral("clearSearchButton"));
    if (!field || !clear)
        return state.SkipWithError("no search field");
    QElapsedTimer real;
    real.start();
    const auto run = [&](const std::function<bool()>& done, int ms) {
        return runEventLoopUntil([&] {
            followClock();
            return done();
        }, ms, 500);
    };
    // Frames, noted as they are swapped, with whether the scene was taken after `changed`.
    std::atomic<bool> changed = false, synchronised = false, drawn = false;
    std::atomic<qint64> drawnAtNs = 0;
    const QMetaObject::Connection syncing = QObject::connect(&window, &QQuickWindow::afterSynchronizing, &window,
                                                             [&] { synchronised = synchronised || changed; }, Qt::DirectConnection);
    const QMetaObject::Connection swapping = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        if (!drawn && synchronised) {
            drawnAtNs = real.nsecsElapsed();
            drawn = true;
        }
    }, Qt::DirectConnection);
    const QMetaObject::Connection typing =
        QObject::connect(&page, &LibraryView::searchTextChanged, &page, [&] { changed = true; });
    const auto disconnectAll = [&] {
        QObject::disconnect(syncing);
        QObject::disconnect(swapping);
        QObject::disconnect(typing);
    };

    XTestInjector keys;
    window.requestActivate();
    if (!run([&] { return window.isActive(); }, 5000)) {
        disconnectAll();
        return state.SkipWithError("the window did not take the keyboard");
    }
    const auto pointAt = [&](QQuickItem* item) {
        return window.mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    };
    // Presses `keysym` and notes how long its frame took, typing on meanwhile as a person does:
    // the next key comes `gapMs` after this one whatever the window does.
    const auto type = [&](xcb_keysym_t keysym, int gapMs) -> std::optional<double> {
        changed = synchronised = drawn = false;
        QElapsedTimer pressed;
        pressed.start();
        const qint64 pressedAtNs = real.nsecsElapsed();
        keys.press(keysym);
        keys.sync();
        run([&] { return pressed.elapsed() >= 60; }, 1000);
        keys.release(keysym);
        keys.sync();
        const bool shown = run([&] { return drawn.load() && pressed.elapsed() >= gapMs; }, 10000);
        return shown ? std::optional<double>(double(drawnAtNs - pressedAtNs) / 1e6) : std::nullopt;
    };
    // From `sinceNs` to the frame that shows the rows for `text`; -1 when none came.
    const auto resultsFor = [&](const QString& text, qint64 sinceNs) -> double {
        if (!run([&] { return page.debouncedSearchText() == text && !page.isFiltering(); }, 20000))
            return -1;
        changed = true;
        synchronised = drawn = false;
        window.update();
        return run([&] { return drawn.load(); }, 10000) ? double(drawnAtNs - sinceNs) / 1e6 : -1;
    };

    const QString phrase = QStringLiteral("machine learn");
    const qsizetype pausedAfter = phrase.indexOf(QLatin1Char(' ')) - 1;
    std::vector<double> keyToFrame, lastKeyToResults, clearToResults;
    const char* failure = nullptr;
    for (auto _ : state) {
        // A click into the field starts each search (the clear button keeps the keyboard).
        const QPoint at = pointAt(field);
        keys.click(at.x(), at.y());
        if (!run([&] { return field->hasActiveFocus(); }, 5000)) {
            failure = "the search field did not take the keyboard";
            break;
        }
        qint64 lastKeyNs = 0;
        for (qsizetype i = 0; i < phrase.size() && !failure; ++i) {
            lastKeyNs = real.nsecsElapsed();
            const int gapMs = i == pausedAfter ? int(LibraryView::searchDebounceMs) + 20 : 120;
            const QChar c = phrase[i];
            const std::optional<double> ms = type(c == QLatin1Char(' ') ? XK_space : xcb_keysym_t(c.unicode()), gapMs);
            if (ms)
                keyToFrame.push_back(*ms);
            else
                failure = "a key never showed";
        }
        if (failure)
            break;
        lastKeyToResults.push_back(resultsFor(phrase, lastKeyNs));
        const QPoint button = pointAt(clear);
        keys.moveTo(button.x(), button.y());
        keys.pressButton(1);
        keys.sync();
        run([] { return false; }, 80);
        const qint64 clearedNs = real.nsecsElapsed();
        keys.releaseButton(1);
        keys.sync();
        if (!run([&] { return page.searchText().isEmpty(); }, 5000)) {
            failure = "the clear button did nothing";
            break;
        }
        clearToResults.push_back(resultsFor(QString(), clearedNs));
        if (lastKeyToResults.back() < 0 || clearToResults.back() < 0) {
            failure = "no results";
            break;
        }
        state.SetIterationTime(lastKeyToResults.back() / 1000);
    }
    disconnectAll();
    if (failure)
        return state.SkipWithError(failure);
    state.counters["longest_key_to_frame_ms"] = *std::max_element(keyToFrame.begin(), keyToFrame.end());
    state.counters["last_key_to_results_ms"] = median(lastKeyToResults);
    state.counters["clear_to_results_ms"] = median(clearToResults);
}
