#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/XTestInjector.h"
#include "platform/linux/ClipboardPasteboard.h"
#include "platform/linux/X11Accessibility.h"
#include "platform/linux/X11KeyEventMonitor.h"
#include "platform/linux/XTestKeyboard.h"
#include "support/ForeignClipboard.h"
#include "support/KeyReleaseCounter.h"
#include "support/KeyboardBundle.h"
#include "support/MainViewFixture.h"
#include "views/SheetHost.h"

namespace {

// The main window on the test session's X server, in front, driven from the keyboard: another
// client owns the clipboard and the keys come through XTest, held as a person holds them.
class MainWindowKeysTest : public MainViewFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        accessibility = &keyboard.startAccessibility([](qint64) {});
        ASSERT_NO_FATAL_FAILURE(MainViewFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(toMainLayout());
        bringToFront(&host->window);
    }

    // Returns once the window itself has the keyboard. Waiting for it to be "active" is not
    // enough for a sheet: a window counts as active while its transient parent has the focus,
    // and keys the server sends to that parent, blocked by the modal sheet, are dropped.
    static void bringToFront(QWindow* window)
    {
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window; }, 10000));
    }
    // Returns once the window has had the whole shortcut, so that what it pasted is settled.
    void pressPaste()
    {
        const int before = releases.count();
        keys.hold({XK_Control_L, XK_v}, 150);
        ASSERT_TRUE(QTest::qWaitFor([&] { return releases.count() > before; }, 10000));
    }

    KeyReleaseCounter releases{Qt::Key_V};
    X11KeyboardBundle keyboard{local.settings, local.center};
    XTestInjector keys;
};

TEST_F(MainWindowKeysTest, CtrlVSavesAWebAddressAndReadsOtherText)
{
    // A file manager's copy: not a page on the web, nothing is sent.
    putOnClipboard("file:///home/ada/report.pdf\r\n", "text/uri-list");
    pressPaste();
    putOnClipboard("https://example.com/articles/reading-slowly\r\n", "text/uri-list");
    pressPaste();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fetchedAddresses().isEmpty(); }, 10000));
    EXPECT_EQ(fetchedAddresses(), QStringList{"https://example.com/articles/reading-slowly"});

    putOnClipboard("  Read this aloud, please.\n", "text/plain");
    pressPaste();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        clock->runPending();
        return tts.isSpeaking();
    }, 10000));
    EXPECT_EQ(tts.currentTextOrEmpty(), "Read this aloud, please.");
    tts.stop();

    // Not UTF-8: nothing.
    putOnClipboard("\xff\xfe\xfd", "text/plain");
    pressPaste();
    backend.script({{"method", "POST"}, {"path", "/api/content/fetch"}, {"status", 500}});
    putOnClipboard("\nhttps://example.com/broken \n", "text/plain");
    pressPaste();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->showingError(); }, 10000));
    EXPECT_EQ(model->errorMessageOrEmpty(), "Server error: 500");
    EXPECT_EQ(fetchedAddresses().last(), "https://example.com/broken");
    EXPECT_FALSE(tts.isSpeaking());
}

TEST_F(MainWindowKeysTest, ATextFieldTakesCtrlVFirst)
{
    finish(auth->signOut());
    ASSERT_TRUE(shows(Screen::SignIn));
    bringToFront(&host->window);
    QQuickItem* field = host->find("emailField");
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    putOnClipboard("https://example.com/articles/reading-slowly", "text/plain");
    pressPaste();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !field->property("text").toString().isEmpty(); }, 10000));
    EXPECT_EQ(field->property("text").toString(), "https://example.com/articles/reading-slowly");
    EXPECT_TRUE(fetchedAddresses().isEmpty());
}

TEST_F(MainWindowKeysTest, TheProgramsOwnPasteIntoTheWindowIsNeitherSavedNorRead)
{
    QStringList read;
    QObject::connect(&tts, &InstantTTSService::currentTextChanged, [&] { read.append(tts.currentTextOrEmpty()); });
    const int before = releases.count();
    accessibility->pasteText(QStringLiteral("https://example.com/articles/one"));
    accessibility->pasteText(QStringLiteral("A transcript of the practice dictation."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return releases.count() == before + 2; }, 10000));
    // The user's own paste afterwards is served, and is the only one.
    putOnClipboard("https://example.com/articles/reading-slowly", "text/plain");
    pressPaste();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fetchedAddresses().isEmpty(); }, 10000));
    EXPECT_EQ(fetchedAddresses(), QStringList{"https://example.com/articles/reading-slowly"});
    clock->runPending(); // a read would start on the next turn
    EXPECT_TRUE(read.isEmpty()) << read.join('|').toStdString();
}

TEST_F(MainWindowKeysTest, EscapeClosesTheSettingsSheet)
{
    auto* sheet = host->findObject<SheetHost>(QStringLiteral("settingsSheet"));
    ASSERT_TRUE(host->click("settingsButton"));
    ASSERT_TRUE(sheet->window());
    QPointer<QQuickWindow> window(sheet->window());
    bringToFront(window);
    keys.hold({XK_Escape}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 10000));
    EXPECT_FALSE(model->showingSettings());
}

} // namespace
