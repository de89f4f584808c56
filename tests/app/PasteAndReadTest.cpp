#include <QClipboard>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QGuiApplication>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "app/KelvoraApp.h"
#include "app/NotificationNames.h"
#include "foundation/NotificationCenter.h"
#include "platform/linux/ClipboardPasteboard.h"
#include "platform/XTestInjector.h"
#include "platform/linux/XcbConnection.h"
#include "support/ForeignClipboard.h"
#include "support/LogCapture.h"
#include "support/ProcessWindows.h"
#include "support/SignedInProgram.h"
#include "support/SoundServerStreams.h"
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

// The program itself, signed in at the local backend, its main window in front: the user copies
// in another program (which keeps the clipboard) and holds Ctrl+Shift+V, or picks the command
// from the Edit menu with the keyboard.
class PasteAndReadProgramTest : public SignedInProgramFixture {
protected:
    void SetUp() override
    {
        SignedInProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(launch(program));
        xcb_window_t window = XCB_NONE;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (window = shownWindowTitled(x11, program.process.processId(), "Kelvora")) != XCB_NONE; },
            20000));
        QProcess::execute("xdotool", {"windowfocus", "--sync", QString::number(window)});
    }

    std::string log() { return program.logLines().join('\n').toStdString(); }
    // Whether the backend is asked to speak `text` within twenty seconds.
    bool spoken(const QString& text)
    {
        return QTest::qWaitFor([&] { return backend.sentTexts(speechPath, "text").contains(text); }, 20000);
    }
    // Whether the program plays a sound within a minute: its sound and media framework may take
    // long to start on a busy machine.
    bool sounds()
    {
        return QTest::qWaitFor([&] { return SoundServerStreams::playingStreams(program.process.processId()) > 0; },
                               60000);
    }
    void pasteAndRead() { keys.hold({XK_Control_L, XK_Shift_L, XK_v}, 150); }

    const QString speechPath = QStringLiteral("/api/tts/instant");
    RunningInstance program{environment()};
    XcbConnection x11;
    XTestInjector keys;
};

TEST_F(PasteAndReadProgramTest, CtrlShiftVReadsTheClipboardAloud)
{
    putOnClipboard("  Read this aloud, please.\n");
    pasteAndRead();
    EXPECT_TRUE(spoken("Read this aloud, please.")) << log();
    EXPECT_TRUE(sounds()) << log();
    // Ctrl+Shift+V is no Ctrl+V as well: the text is read once.
    EXPECT_EQ(backend.journal(speechPath).size(), 1);
    EXPECT_TRUE(backend.journal("/api/content/fetch").isEmpty());
}

// An address alone is saved to the library, as Ctrl+V saves it, and the page is listened to as
// from the library: the backend has made its audio already, which plays.
TEST_F(PasteAndReadProgramTest, CtrlShiftVSavesAWebAddressAndReadsThePage)
{
    const QString address = QStringLiteral("https://example.com/articles/reading-slowly");
    putOnClipboard((address + "\n").toUtf8());
    pasteAndRead();
    const auto askedForTheAudio = [&] {
        for (const QJsonValue& request : backend.journal())
            if (request["path"].toString().startsWith("/media/"))
                return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(askedForTheAudio, 20000)) << log();
    EXPECT_EQ(backend.sentTexts("/api/content/fetch", "url"), QStringList{address});
    EXPECT_EQ(backend.journal("/api/audio").size(), 1);
    EXPECT_TRUE(sounds()) << log();
}

// Alt+E opens the Edit menu, whose first entry is the command.
TEST_F(PasteAndReadProgramTest, TheEditMenusEntryReadsTheClipboardAloud)
{
    putOnClipboard("Read from the menu.");
    keys.hold({XK_Alt_L, XK_e}, 150);
    keys.hold({XK_Down}, 120);
    keys.hold({XK_Return}, 120);
    EXPECT_TRUE(spoken("Read from the menu.")) << log();
}

} // namespace
