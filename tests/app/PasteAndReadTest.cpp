#include <QClipboard>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "app/KelvoraApp.h"
#include "app/NotificationNames.h"
#include "foundation/NotificationCenter.h"
#include "platform/linux/ClipboardPasteboard.h"
#include "support/ForeignClipboard.h"
#include "support/LogCapture.h"
#include "support/TestDesktop.h"
#include "support/NotificationRecorder.h"

namespace {

class PasteAndReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
    }

    ClipboardPasteboard pasteboard;
    TestDesktop fakes;
    NotificationCenter center;
    KelvoraApp app{Desktop{pasteboard, fakes.hotkeys, fakes.sounds}, center, AppServices::shared()};
    NotificationRecorder posted{center, NotificationName::pasteFromClipboard};
    LogCapture log;
};

TEST_F(PasteAndReadTest, TextOnTheClipboardIsPostedWholeAndLoggedShort)
{
    const QString longText = QString("0123456789").repeated(20);
    const struct {
        QString clipboard;
        QString logLine;
    } cases[] = {
        {"Hi", "[Paste] Got text from clipboard: Hi..."},
        {longText, "[Paste] Got text from clipboard: " + longText.left(50) + "..."},
        {QStringLiteral("Grüße 👋🏽 aus Köln"), QStringLiteral("[Paste] Got text from clipboard: Grüße 👋🏽 aus Köln...")},
    };
    for (const auto& c : cases) {
        putOnClipboard(c.clipboard.toUtf8());
        log.clear();
        posted.posts.clear();
        app.pasteAndRead();
        EXPECT_EQ(log.withPrefix("[Paste]"), QStringList{c.logLine});
        ASSERT_EQ(posted.posts.size(), 1);
        EXPECT_EQ(posted.posts.first(), QVariantMap({{"text", c.clipboard}}));
    }
}

TEST_F(PasteAndReadTest, EmptyOrNonTextClipboardPostsNothing)
{
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    putOnClipboard("");
    app.pasteAndRead();
    putOnClipboard(png, "image/png");
    app.pasteAndRead();
    EXPECT_EQ(log.withPrefix("[Paste]"), QStringList({"[Paste] No text in clipboard", "[Paste] No text in clipboard"}));
    EXPECT_TRUE(posted.posts.isEmpty());
}

} // namespace
