/*
 * Checks NotificationService with the freedesktop presenter over the session D-Bus, once against a
 * fake notification server and once without one. Permission, sending and clicks are answered
 * through the event loop, so each step waits for a signal, a state or a log line before the next
 * check.
 */
#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/linux/FreedesktopNotificationPresenter.h"
#include "services/NotificationService.h"
#include "support/FakeNotificationServer.h"
#include "support/LogCapture.h"

namespace {

class NotificationServiceTest : public ::testing::Test {
protected:
    // GTEST_SKIP in SetUp also keeps the test body from running, so a machine without a session
    // bus reports a skip and not a failure.
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs the test session's D-Bus";
    }
    LogCapture log;
};

TEST_F(NotificationServiceTest, ShowsThroughTheNotificationServerAndAClickAsksForTheWindow)
{
    // Created first, so that the server is on the bus before the presenter exists, and destroyed
    // last.
    FakeNotificationServer server;
    ASSERT_TRUE(server.isRunning());
    FreedesktopNotificationPresenter presenter;
    NotificationService service(presenter);
    QSignalSpy activation(&service, &NotificationService::activationRequested);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.hasPermission(); }));
    EXPECT_EQ(service.permissionStatus(), NotificationService::AuthorizationStatus::Authorized);

    service.sendNotification("Transcription Complete", "\"Talk\" has been transcribed and saved to your library.",
                             "youtube-transcription-abc");
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("[Notification] Sent: Transcription Complete"); }));
    ASSERT_EQ(server.shown.size(), 1);
    EXPECT_EQ(server.shown.first().summary, "Transcription Complete");
    EXPECT_EQ(server.shown.first().body, "\"Talk\" has been transcribed and saved to your library.");
    EXPECT_TRUE(server.shown.first().actions.contains("default"));

    // The click names the server's own id, while the log line shows the text id given to
    // sendNotification, so one has to be mapped back to the other.
    server.click(server.shown.first().id);
    ASSERT_TRUE(activation.wait(5000));
    EXPECT_TRUE(log.contains("[Notification] User tapped notification: youtube-transcription-abc"));
}

TEST_F(NotificationServiceTest, WithoutAServerNothingIsShownAndTheFailureIsLogged)
{
    // No fake server is built here, so the test needs a bus without a notification server of its
    // own.
    FreedesktopNotificationPresenter presenter;
    NotificationService service(presenter);
    QSignalSpy permission(&service, &NotificationService::permissionChanged);
    ASSERT_TRUE(permission.wait(5000));
    EXPECT_FALSE(service.hasPermission());
    EXPECT_EQ(service.permissionStatus(), NotificationService::AuthorizationStatus::Denied);

    service.sendNotification("Title", "Body", "id");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.withPrefix("[Notification] Failed to send: ").isEmpty(); }));
    // Checked after the failure has been logged, so the missing line is not merely late.
    EXPECT_FALSE(log.contains("[Notification] Sent: Title"));
}

} // namespace
