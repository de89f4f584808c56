#pragma once

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickView>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "platform/XTestInjector.h"
#include "platform/linux/X11KeyEventMonitor.h"
#include "reader/FocusReaderController.h"
#include "reader/FocusReaderView.h"
#include "support/QuickWindowHost.h"
#include "support/VirtualScheduler.h"

// The reader as a user meets it on the test session's X server: its shown window and the items
// in it by object name, a real key monitor, virtual time and an XTest pointer. A fixture mixes it
// in beside the reader windows it builds.
class ReaderOnScreen {
protected:
    // A controller over `windows`, with this key monitor and clock.
    std::unique_ptr<FocusReaderController> makeReader(ReaderWindows& windows, AppSettings& settings)
    {
        return std::make_unique<FocusReaderController>(windows, keys, settings, scheduler);
    }
    // Closes the reader and lets its window go before the test's other parts.
    static void closeReader(FocusReaderController& reader)
    {
        reader.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Opens `reader` on a text, filed under the library item "c1", and waits until its window
    // shows the first paragraph.
    static void showText(FocusReaderController& reader, const std::optional<QString>& title, const QString& content,
                         const std::optional<QString>& source)
    {
        reader.show(title, content, source, QStringLiteral("c1"));
        ASSERT_TRUE(readerWindow());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(readerWindow(), 10000));
        ASSERT_TRUE(waitForItem("paragraph_0"));
        ASSERT_TRUE(waitForFirstFrame());
    }
    // The reader's fades start with its window's first frame on screen: until then virtual time
    // moves none of them.
    static bool waitForFirstFrame()
    {
        return QTest::qWaitFor([] { return readerWindow() && readerView()->hasShownFrame(); }, 10000);
    }

    static QQuickView* readerWindow()
    {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->objectName() == QLatin1String("focusReaderWindow") && window->isVisible())
                return qobject_cast<QQuickView*>(window);
        }
        return nullptr;
    }
    static QQuickItem* item(const QString& name)
    {
        QQuickView* view = readerWindow();
        return view ? QuickWindowHost::find(view->contentItem(), name) : nullptr;
    }
    static FocusReaderView* readerView() { return readerWindow()->findChild<FocusReaderView*>(); }
    // The item named `name` once it is there and shown; none after 10 s.
    static QQuickItem* waitForItem(const QString& name)
    {
        QQuickItem* found = nullptr;
        if (!QTest::qWaitFor([&] { return (found = item(name)) && found->isVisible(); }, 10000))
            return nullptr;
        return found;
    }
    // A point of `target` (its centre when none is given) in root-window pixels; the point may lie
    // outside the item, as a drag past a slider's end does.
    static QPoint onScreen(QQuickItem* target, std::optional<QPointF> inside = std::nullopt)
    {
        const QPointF point = inside.value_or(QPointF(target->width() / 2, target->height() / 2));
        return target->window()->mapToGlobal(target->mapToScene(point).toPoint());
    }
    void openSettings()
    {
        readerView()->setShowSettings(true);
        ASSERT_TRUE(waitForItem("settingsCard"));
    }
    // Drags a slider's handle to `fraction` of its track (beyond the ends where outside 0...1):
    // pressed, moved in small steps with the button held, as a hand does, and let go.
    void dragSlider(QQuickItem* slider, double fraction)
    {
        const QPoint from = onScreen(slider->property("handle").value<QQuickItem*>());
        const QPoint to = onScreen(slider, QPointF(slider->width() * fraction, slider->height() / 2));
        pointer.moveTo(from.x(), from.y());
        pointer.sync();
        QTest::qWait(20);
        pointer.pressButton(1);
        pointer.sync();
        for (int step = 1; step <= 8; ++step) {
            QTest::qWait(20);
            const QPoint at = from + (to - from) * step / 8;
            pointer.moveTo(at.x(), at.y());
            pointer.sync();
        }
        QTest::qWait(20);
        pointer.releaseButton(1);
        pointer.sync();
        // The release comes after every move, so the values they stored are in place by then.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !slider->property("pressed").toBool(); }, 10000));
    }

    X11KeyEventMonitor keys;
    VirtualScheduler scheduler;
    XTestInjector pointer;
};
