/*
 * Checks how the default web browser is worked out from XDG desktop files: first the mapping of a
 * desktop id and the reading of an entry's name as plain functions, then whole lookups. For those,
 * a table of cases writes list files and application entries into a scratch home, and lookUp
 * starts a query, runs the virtual clock's pending work and hands back what the callback received.
 * A ScopedScheduler has to exist before a query starts, and the pending work has to run before an
 * answer can be expected.
 */
#include <QObject>
#include <gtest/gtest.h>
#include <vector>

#include "platform/linux/XdgDefaultBrowser.h"
#include "support/ScratchHome.h"
#include "support/VirtualScheduler.h"

namespace {

using Answer = std::optional<std::optional<DefaultBrowser::Browser>>;

// Asks for the default browser as the onboarding does; the answer comes on a later turn.
Answer lookUp(VirtualScheduler& clock)
{
    // Has to live until runPending has returned, because an answer whose context is gone is
    // dropped.
    QObject context;
    // The outer optional tells whether the callback ran, the inner one whether a browser was
    // found. "No browser" is therefore a filled Answer that holds nullopt, and differs from no
    // answer at all.
    Answer answer;
    // The XdgDefaultBrowser is a temporary that is gone after this statement, so the pending
    // lookup has to do without it.
    XdgDefaultBrowser().lookUp(&context, [&](std::optional<DefaultBrowser::Browser> found) { answer = std::move(found); });
    EXPECT_FALSE(answer) << "answered inside lookUp";
    clock.runPending();
    return answer;
}

// Builds the text of a list file; a scheme given as empty gets no line, so the list does not
// mention it.
QByteArray defaults(const QByteArray& http, const QByteArray& https = {})
{
    QByteArray list = "[Default Applications]\n";
    if (!http.isEmpty())
        list += "x-scheme-handler/http=" + http + "\n";
    // Blanks around the equals sign here and none in the http line, so both spellings have to be
    // understood.
    if (!https.isEmpty())
        list += "x-scheme-handler/https = " + https + "\n";
    return list;
}

TEST(XdgDefaultBrowserTest, DesktopIdsMapToKnownBrowsersAndNeverToPaths)
{
    struct Case {
        QString desktopId;
        // nullopt where the id must be refused: separators, a name that starts with dots, an empty
        // id or a line break.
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
        // An id outside the known browsers keeps its own name without the suffix:
        // qutebrowser.desktop gives qutebrowser.
        EXPECT_EQ(browser ? std::optional(browser->bundleId) : std::nullopt, c.bundleId) << c.desktopId.toStdString();
    }
}

TEST(XdgDefaultBrowserTest, TheEntrysPlainNameOnOneLine)
{
    // The action's Name comes first and the German one before the plain one, so taking the first
    // match would give "New Window" or "Netz". The file holds a backslash and an n between
    // "Browser" and "Nightly", an escaped line break that has to come out as one blank.
    EXPECT_EQ(XdgDefaultBrowser::nameOfDesktopEntry("[Desktop Action new]\nName=New Window\n[Desktop Entry]\n"
                                                    "Name[de]=Netz\nName=\"Web\" Browser\\nNightly\n"),
              "\"Web\" Browser Nightly");
    // Without a Name the result is empty; the Exec value does not stand in for it.
    EXPECT_EQ(XdgDefaultBrowser::nameOfDesktopEntry("[Desktop Entry]\nExec=web\n"), "");
}

// Installed: firefox and webby in the user's applications, surf in the system's; ghost is not.
// Lists and further entries are given by their path in the scratch home, whose desktop is X-Generic.
TEST(XdgDefaultBrowserTest, TheFirstInstalledBrowserOfTheListsThatDecideFirst)
{
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, QByteArray>> files;
        const char* bundleId; // nullptr: none
        const char* name;
    };
    // No list names this application, so only its MimeType line can lead to it.
    const QByteArray declarer = "[Desktop Entry]\nName=Declarer\nMimeType=text/html;x-scheme-handler/http;\n";
    // Most cases set two sources against each other with different browsers, so the result shows
    // which one won. A known browser is answered with an empty name: firefox.desktop gives
    // org.mozilla.firefox and "", although its entry says Name=Firefox. Others bring the name from
    // their entry, as webby gives "Webby".
    const Case cases[] = {
        {"the desktop's own list first",
         {{"config/mimeapps.list", defaults("firefox.desktop")}, {"config/x-generic-mimeapps.list", defaults("webby.desktop")}},
         "webby", "Webby"},
        {"the user's config first", {{"config/mimeapps.list", defaults("firefox.desktop")}, {"sysconfig/mimeapps.list", defaults("webby.desktop")}},
         "org.mozilla.firefox", ""},
        {"config folders before data folders",
         {{"sysconfig/mimeapps.list", defaults("surf.desktop")}, {"data/applications/mimeapps.list", defaults("firefox.desktop")}},
         "surf", "Surf"},
        {"the user's data before the system's",
         {{"data/applications/mimeapps.list", defaults("webby.desktop")}, {"system/applications/mimeapps.list", defaults("surf.desktop")}},
         "webby", "Webby"},
        {"the older defaults.list", {{"system/applications/defaults.list", defaults("surf.desktop")}}, "surf", "Surf"},
        {"an id without an entry skipped", {{"config/mimeapps.list", defaults("ghost.desktop;webby.desktop;")}}, "webby", "Webby"},
        {"a list naming only missing ones gives way",
         {{"config/mimeapps.list", defaults("ghost.desktop")}, {"system/applications/mimeapps.list", defaults("surf.desktop")}},
         "surf", "Surf"},
        {"https when http names none", {{"config/mimeapps.list", defaults({}, "webby.desktop")}}, "webby", "Webby"},
        {"https when http's browser is missing", {{"config/mimeapps.list", defaults("ghost.desktop", "surf.desktop")}}, "surf", "Surf"},
        {"ids that are paths skipped",
         {{"config/mimeapps.list", defaults("../applications/firefox.desktop;../../data/applications/webby.desktop;surf.desktop")}},
         "surf", "Surf"},
        {"an application that declares it opens web addresses",
         {{"config/mimeapps.list", defaults("ghost.desktop")}, {"system/applications/declarer.desktop", declarer}},
         "declarer", "Declarer"},
        {"a default before a declaration",
         {{"system/applications/declarer.desktop", declarer}, {"sysconfig/mimeapps.list", defaults({}, "surf.desktop")}},
         "surf", "Surf"},
        {"no lists", {}, nullptr, nullptr},
        {"nothing installed", {{"config/mimeapps.list", defaults("ghost.desktop", "ghost.desktop")}}, nullptr, nullptr},
        {"only other groups and types",
         {{"config/mimeapps.list", "[Added Associations]\nx-scheme-handler/http=firefox.desktop\n[Default Applications]\n"
                                   "text/html=firefox.desktop\n"}},
         nullptr, nullptr},
    };
    ScopedScheduler clock;
    for (const Case& c : cases) {
        // A new home for each case, so that no list or entry of an earlier case can decide a later
        // one.
        ScratchHome home;
        // These entries have no MimeType line, so being installed is not enough to be found. That
        // is why the case without lists expects no browser although three are there.
        const auto entry = [](const char* name) { return "[Desktop Entry]\nType=Application\nName=" + QByteArray(name) + "\nExec=true\n"; };
        ScratchHome::write(home.applications() + "firefox.desktop", entry("Firefox"));
        ScratchHome::write(home.applications() + "webby.desktop", entry("Webby"));
        ScratchHome::write(home.dir.filePath("system/applications/surf.desktop"), entry("Surf"));
        for (const auto& [path, contents] : c.files)
            ScratchHome::write(home.dir.filePath(path), contents);

        const Answer answer = lookUp(*clock);
        // Stops here if the callback never ran, since the lines below dereference the answer.
        ASSERT_TRUE(answer) << c.what;
        // The lookup must still have answered, but with no browser; the checks after this block
        // would read an empty optional.
        if (!c.bundleId) {
            EXPECT_FALSE(*answer) << c.what;
            continue;
        }
        ASSERT_TRUE(*answer) << c.what;
        EXPECT_EQ((*answer)->bundleId, c.bundleId) << c.what;
        EXPECT_EQ((*answer)->name, c.name) << c.what;
    }
}

TEST(XdgDefaultBrowserTest, NoAnswerReachesAContextThatIsGone)
{
    ScopedScheduler clock;
    ScratchHome home("webby.desktop");
    ScratchHome::write(home.applications() + "webby.desktop", "[Desktop Entry]\nName=Webby\n");
    bool answered = false;
    {
        // Destroyed at the end of this block while the answer is still pending. The flag lies
        // outside, so a callback that came too late would still have a live variable to set.
        QObject context;
        XdgDefaultBrowser().lookUp(&context, [&](auto) { answered = true; });
    }
    // Gives the pending lookup its chance to answer; without this turn the check below would hold
    // whatever the lookup does.
    clock->runPending();
    EXPECT_FALSE(answered);
}

} // namespace
