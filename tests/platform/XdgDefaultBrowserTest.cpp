#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/linux/XdgDefaultBrowser.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/ScratchHome.h"

namespace {

const auto write = &ScratchHome::write;

std::optional<std::optional<DefaultBrowser::Browser>> lookUp(XdgDefaultBrowser& browser)
{
    QObject context;
    std::optional<std::optional<DefaultBrowser::Browser>> answer;
    browser.lookUp(&context, [&](std::optional<DefaultBrowser::Browser> found) { answer = std::move(found); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20'000));
    return answer;
}

TEST(XdgDefaultBrowserTest, DesktopIdsMapToKnownBrowsersAndNeverToPaths)
{
    struct Case {
        QString desktopId;
        std::optional<QString> bundleId;
    };
    const Case cases[] = {
        {"firefox.desktop", "org.mozilla.firefox"},   {"firefox-esr.desktop", "org.mozilla.firefox"},
        {"org.mozilla.firefox", "org.mozilla.firefox"}, {"google-chrome.desktop", "com.google.Chrome"},
        {"com.brave.Browser.desktop", "com.brave.Browser"}, {"microsoft-edge.desktop", "com.microsoft.edgemac"},
        {"qutebrowser.desktop", "qutebrowser"},       {"../../etc/passwd", std::nullopt},
        {"a/b.desktop", std::nullopt},                {"..desktop", std::nullopt},
        {"", std::nullopt},                           {"firefox\nchrome", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto browser = XdgDefaultBrowser::browserForDesktopId(c.desktopId);
        EXPECT_EQ(browser ? std::optional(browser->bundleId) : std::nullopt, c.bundleId) << c.desktopId.toStdString();
    }
}

TEST(XdgDefaultBrowserTest, TheEntrysPlainNameOnOneLine)
{
    EXPECT_EQ(XdgDefaultBrowser::nameOfDesktopEntry("[Desktop Action new]\nName=New Window\n[Desktop Entry]\n"
                                                    "Name[de]=Netz\nName=\"Web\" Browser\\nNightly\n"),
              "\"Web\" Browser Nightly");
    EXPECT_EQ(XdgDefaultBrowser::nameOfDesktopEntry("[Desktop Entry]\nExec=web\n"), "");
}

TEST(XdgDefaultBrowserTest, TheDesktopsAnswerNamesTheBrowserAndNoAnswerNamesNone)
{
    {
        ScratchHome home("firefox.desktop");
        write(home.applications() + "firefox.desktop", "[Desktop Entry]\nType=Application\nName=Firefox\nExec=true\n");
        XdgDefaultBrowser browser;
        const auto answer = lookUp(browser);
        ASSERT_TRUE(answer && *answer);
        EXPECT_EQ((*answer)->bundleId, "org.mozilla.firefox");
    }
    {
        ScratchHome home("webby.desktop");
        write(home.applications() + "webby.desktop", "[Desktop Entry]\nType=Application\nName=Webby\nExec=true\n");
        XdgDefaultBrowser browser;
        const auto answer = lookUp(browser);
        ASSERT_TRUE(answer && *answer);
        EXPECT_EQ((*answer)->bundleId, "webby");
        EXPECT_EQ((*answer)->name, "Webby");
    }
    {
        ScratchHome home("firefox.desktop");
        ScopedEnvironmentVariable path("PATH", home.dir.path().toUtf8());
        XdgDefaultBrowser browser;
        const auto answer = lookUp(browser);
        ASSERT_TRUE(answer);
        EXPECT_FALSE(*answer);
    }
}

} // namespace
