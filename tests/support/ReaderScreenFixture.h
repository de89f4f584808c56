#pragma once

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "platform/linux/QuickReaderWindows.h"
#include "reader/FocusReaderController.h"
#include "reader/ReaderPalette.h"
#include "services/InstantTTSService.h"
#include "services/NotesService.h"
#include "support/ReaderOnScreen.h"
#include "support/TemporarySettings.h"
#include "support/VirtualScheduler.h"
#include "support/X11Screenshot.h"

// The reader's windows as a person sees them on the test session's X server, filling the screen
// as they do by default: real windows and QML, the pointer through XTest, what X shows grabbed
// with ffmpeg; the fades run on a virtual clock.
class ReaderScreenFixture : public ::testing::Test, protected ReaderOnScreen {
protected:
    static inline const QString source = QStringLiteral("https://journal.example.net/notes/calm-reading");

    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        ASSERT_TRUE(store.settings.focusReaderFullViewport());
    }
    void TearDown() override { closeReader(reader); }

    // The window takes the screen's free area once it has drawn its first frame.
    static void waitUntilPlaced()
    {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_TRUE(QTest::qWaitFor([&] { return readerWindow() && readerWindow()->geometry() == available; }, 10000));
    }
    // Lets every fade run to its end.
    void settle() { clock->advance(1000); }
    // What X shows of the reader window now, kept as artifacts/<name>.png. The pointer rests on
    // the footer's empty stretch, where the grab draws it over nothing a test looks at.
    QImage screenshot(const QString& name)
    {
        QQuickView* window = readerWindow();
        const QPoint rest = window->mapToGlobal(QPoint(window->width() * 3 / 4, window->height() - 3));
        pointer.moveTo(rest.x(), rest.y());
        pointer.sync();
        const QImage shot = x11Screenshot(*window, name);
        EXPECT_FALSE(shot.isNull()) << qPrintable(name);
        return shot;
    }
    // Where `target` lies in the window, and so in a screenshot of it.
    static QRect rectOf(QQuickItem* target)
    {
        return target->mapRectToScene(QRectF(0, 0, target->width(), target->height())).toAlignedRect();
    }
    QColor background() const { return ReaderPalette::backgroundColor(store.settings.focusReaderTheme()); }

    ScopedScheduler clock;
    TemporarySettings store;
    InstantTTSService tts{&store.settings};
    NotesService notes{store.dir.path()};
    QuickReaderWindows windows{store.settings, tts, notes};
    std::unique_ptr<FocusReaderController> readerOwner = makeReader(windows, store.settings);
    FocusReaderController& reader = *readerOwner;
};
