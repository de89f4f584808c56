/*
 * Takes the content store through a real loss and return of window focus, with time moved by hand
 * on the test's clock. One note is loaded first, a second is saved while another program has the
 * focus, and the store's log and item count then show whether the return made it refresh.
 */
#include <QGuiApplication>
#include <QProcess>
#include <QRasterWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "app/ApplicationActivation.h"
#include "services/APIService.h"
#include "services/AutoTaggingService.h"
#include "services/ContentStore.h"
#include "support/LogCapture.h"
#include "support/NetworkAnswers.h"
#include "support/SignInFixture.h"
#include "support/TextFieldProcess.h"

namespace {

class ContentStoreActivationTest : public SignInFixture {};

} // namespace

// The user leaves for another application and comes back to ours more than five minutes later:
// the store, listening to the program's activation, refreshes.
TEST_F(ContentStoreActivationTest, ComingBackToAWindowAfterFiveMinutesRefreshesTheLists)
{
    ASSERT_NO_FATAL_FAILURE(waitUntilReady());
    signIn();
    APIService api(network, *auth, backend.baseUrl());
    ASSERT_TRUE(finish(api.saveTextContent("A short note", "Note", "text", std::nullopt)).succeeded());
    AutoTaggingService tagger;
    ContentStore store(api, tagger, &ApplicationActivation::shared());
    finish(store.loadInitialData());
    ASSERT_EQ(store.content().size(), 1);

    QRasterWindow window;
    window.resize(320, 240);
    window.show();
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, 10000));
    // Work left by this first activation runs before the log capture begins, so that its messages
    // cannot pass for those of the return.
    clock->runPending();
    LogCapture log;
    {
        TextFieldProcess other;
        ASSERT_TRUE(other.isReady());
        ASSERT_TRUE(
            QTest::qWaitFor([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }, 10000));
        // 301,000 ms is 301 seconds, one more than the five minutes (300 seconds) after which the
        // lists count as stale.
        clock->advance(301'000);
        // Saved through the API object and not the store; this is the second item counted at the
        // end.
        ASSERT_TRUE(finish(api.saveTextContent("Saved meanwhile", "Other", "text", std::nullopt)).succeeded());
    }
    // Growing stale is not enough: nothing refreshes until the window is active again.
    EXPECT_FALSE(log.contains("[ContentStore] Cache stale, refreshing in background..."));

    // As the desktop's task switcher does.
    QProcess switcher;
    // With --sync, xdotool returns only once the window has the focus.
    switcher.start("xdotool", {"windowfocus", "--sync", QString::number(window.winId())});
    ASSERT_TRUE(switcher.waitForFinished(10000));
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, 10000));
    clock->runPending();
    // The refresh runs in the background, so the count is read only after its closing message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("[ContentStore] Refresh complete"); }, 10000));
    EXPECT_TRUE(log.contains("[ContentStore] Cache stale, refreshing in background..."));
    EXPECT_EQ(store.content().size(), 2);
}
