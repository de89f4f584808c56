/*
 * Checks the settings screen, the account texts and the Support page's update states by driving
 * real QML in a window and reading items by name. The first fixture opens the whole settings
 * screen over a sign-in session, with or without an update service. The second builds a chain of
 * updater, service, view model and window, and scripts the feed that a local backend returns. Both
 * run pending scheduler work by hand where a result depends on it. The remaining tests call the
 * text functions directly, with no window.
 */
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QQuickItem>
#include <gtest/gtest.h>

#include "app/CheckForUpdatesViewModel.h"
#include "models/AppSettings.h"
#include "platform/linux/FeedUpdater.h"
#include "services/UpdateService.h"
#include "support/DevBackend.h"
#include "support/FakeUrlOpener.h"
#include "support/QuickWindowHost.h"
#include "support/SignInFixture.h"
#include "views/settings/AccountSettingsView.h"
#include "views/settings/SettingsView.h"
#include "views/settings/SupportSettingsView.h"

namespace {

// An item that is not found gives a "<missing ...>" text, so a failed comparison names it instead
// of crashing on a null pointer.
QString text(QuickWindowHost& host, const char* name)
{
    QQuickItem* item = host.find(QString::fromLatin1(name));
    return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
}

bool shown(QuickWindowHost& host, const char* name)
{
    QQuickItem* item = host.find(QString::fromLatin1(name));
    // A missing item counts as not shown. Qt reports an item as invisible when any parent is
    // hidden, so this covers whole hidden sections too.
    return item && item->isVisible();
}

// The settings screen over a real session, as both hosts show it.
class SettingsViewTest : public SignInFixture {
protected:
    void SetUp() override
    {
        SignInFixture::SetUp();
        waitUntilReady();
    }
    std::unique_ptr<QuickWindowHost> open(UpdateService* updates = nullptr)
    {
        auto host = std::make_unique<QuickWindowHost>(
            QStringLiteral("views/settings/SettingsView.qml"),
            QVariantMap{{"auth", QVariant::fromValue(auth.get())},
                        {"settings", QVariant::fromValue(&local.settings)},
                        {"updateService", QVariant::fromValue(updates)}},
            QSize(800, 600));
        // EXPECT is used here because gtest's fatal assertions need a function that returns void.
        EXPECT_TRUE(host->root()) << host->error.toStdString();
        if (host->root())
            host->root()->setHeight(600);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host->window));
        return host;
    }
    QString page(QuickWindowHost& host)
    {
        // The loader itself must exist; an empty name means that it holds no page at the moment.
        auto* item = host.find("pageLoader")->property("item").value<QQuickItem*>();
        return item ? item->objectName() : QString();
    }
};

TEST_F(SettingsViewTest, EachTabRowSetsTheTitleAndBuildsItsPage)
{
    const auto host = open();
    EXPECT_EQ(text(*host, "settingsTitle"), "General");
    EXPECT_EQ(page(*host), "generalSettingsView");
    // "Support" appears twice to check that clicking the tab already open keeps its page, and
    // "General" comes last to check the way back to the starting page.
    const QList<std::pair<QString, QString>> tabs{{"System", "systemSettingsView"},
                                                  {"Data & Privacy", "privacySettingsView"},
                                                  {"Your account", "accountSettingsView"},
                                                  {"Support", "supportSettingsView"},
                                                  {"Support", "supportSettingsView"},
                                                  {"General", "generalSettingsView"}};
    for (const auto& [title, pageName] : tabs) {
        SCOPED_TRACE(title.toStdString());
        // Row names are "tabRow_" followed by the visible title, spaces and all, so renaming a tab
        // changes the name looked up here.
        ASSERT_TRUE(host->click("tabRow_" + title));
        EXPECT_EQ(text(*host, "settingsTitle"), title);
        EXPECT_EQ(page(*host), pageName);
    }
}

// The Support page made tall by a long update error.
TEST_F(SettingsViewTest, ATallPageScrollsUnderTheFixedHeaderAndCloseDismisses)
{
    QNetworkAccessManager network;
    FeedUpdater updater(network, QUrl("http://127.0.0.1:9/feed.json"), QVersionNumber(2, 0));
    UpdateService updates(updater, [] { return false; });
    // The error is handed straight to the service. The sentence has 35 characters with its
    // trailing space, so 200 copies make 7,000, enough to overflow a 600-pixel-high window.
    updates.didAbortWithError({QString("The update feed could not be read. ").repeated(200), "test", 1});
    // Pending work runs before the window opens, so the page is built with the error already
    // delivered.
    clock->runPending();
    const auto host = open(&updates);
    ASSERT_TRUE(host->click("tabRow_Support"));
    QQuickItem* scroll = host->find("pageScroll");
    QQuickItem* header = host->find("settingsHeader");
    ASSERT_TRUE(scroll && header);
    const QPointF headerAt = header->mapToScene({0, 0});
    // Without content taller than the view, the wheel event below would have nothing to scroll.
    EXPECT_GT(scroll->property("contentHeight").toReal(), scroll->height());
    EXPECT_GE(scroll->mapToScene({0, 0}).y(), headerAt.y() + header->height());

    const QPointF inside = scroll->mapToScene({200, 200});
    QTest::mouseMove(&host->window, inside.toPoint());
    // Qt counts 120 units to a wheel notch, so -360 is three notches downwards. The event carries
    // the same point in window and in screen coordinates.
    QWheelEvent wheel(inside, host->window.mapToGlobal(inside), {}, {0, -360}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&host->window, &wheel);
    // The scroll view's content item is the part that moves, and its contentY is the scrolled
    // distance.
    auto* flickable = scroll->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return flickable->property("contentY").toReal() > 0; }));
    EXPECT_EQ(header->mapToScene({0, 0}), headerAt);
    EXPECT_EQ(host->root()->size(), QSizeF(800, 600));

    int dismissed = 0;
    // The signal is declared in QML and has no C++ member to point to, hence the string-based
    // connect.
    QObject::connect(host->root(), SIGNAL(dismiss()), &host->window, SLOT(hide()));
    // Counts how often the window becomes hidden, which the connection above ties to the dismiss
    // signal.
    QObject::connect(&host->window, &QWindow::visibleChanged, [&](bool visible) { dismissed += !visible; });
    ASSERT_TRUE(host->click("closeButton"));
    EXPECT_EQ(dismissed, 1);
}

TEST_F(SettingsViewTest, AccountShowsTheUserAndSignOutLeavesThePageOnItsSignedOutLook)
{
    // Signing in comes before opening, so the page is built for a signed-in user.
    signIn("ada@example.org");
    const auto host = open();
    ASSERT_TRUE(host->click("tabRow_Your account"));
    EXPECT_EQ(text(*host, "avatarInitial"), "A");
    EXPECT_EQ(text(*host, "emailLine"), "ada@example.org");

    ASSERT_TRUE(host->click("signOutButton"));
    // Checked without waiting: the local session must be gone as soon as the click returns,
    // whatever the backend does later.
    EXPECT_FALSE(auth->isLoggedIn());
    // The service hears of it afterwards.
    EXPECT_TRUE(QTest::qWaitFor([&] { return backend.journal("/auth/v1/logout").size() == 1; }, 10000));
    EXPECT_EQ(text(*host, "avatarInitial"), "?");
    EXPECT_EQ(text(*host, "emailLine"), "Not logged in");
    // Signing out changes what the page says but does not move to another tab.
    EXPECT_EQ(text(*host, "settingsTitle"), "Your account");
    EXPECT_EQ(page(*host), "accountSettingsView");
}

TEST_F(SettingsViewTest, SignOutWithADeadBackendStillSignsOutLocally)
{
    signIn("ada@example.org");
    const auto host = open();
    ASSERT_TRUE(host->click("tabRow_Your account"));
    // The backend is stopped after the sign-in, which needs it, and before the sign-out, which has
    // to work without it.
    ASSERT_TRUE(backend.stop());
    ASSERT_TRUE(host->click("signOutButton"));
    // The local sign-out gets up to 70 seconds here, while the test with a live backend expects it
    // at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !auth->isLoggedIn(); }, 70000));
    EXPECT_EQ(text(*host, "emailLine"), "Not logged in");
}

TEST(AccountSettingsViewTexts, InitialIsTheWholeFirstCharacterUpperCased)
{
    // "First character" means what a reader sees as one, not one code unit. "e" plus a combining
    // accent is two code points and stays together as an accented "E"; the family emoji is three
    // people held by two joiners and is kept whole. An accent with no letter before it stands
    // alone. Upper-casing can lengthen the result, as the sharp s becomes "SS".
    const QList<std::pair<std::optional<QString>, QString>> cases{
        {QStringLiteral("ada@example.org"), "A"},
        {std::nullopt, "?"},
        {QString(), ""},
        {QString::fromUtf8("\u0301ada@example.org"), QString::fromUtf8("\u0301")},
        {QString::fromUtf8("e\u0301va@example.org"), QString::fromUtf8("E\u0301")},
        {QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467@example.org"),
         QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467")},
        {QString::fromUtf8("\u00DFtrasse@example.org"), "SS"},
    };
    for (const auto& [email, initial] : cases) {
        SCOPED_TRACE(email.value_or("<none>").toStdString());
        EXPECT_EQ(AccountSettingsView::initial(email), initial);
        EXPECT_EQ(AccountSettingsView::emailLine(email), email.value_or("Not logged in"));
    }
}

// The Support page with the real feed updater against the local backend's feed, the program at
// version 2.0.
class SupportSettingsViewTest : public ::testing::Test {
protected:
    void open(std::optional<QUrl> feed)
    {
        // Each object is built on the one before, and the model gets its service before the QML is
        // created. A failed assertion at the end returns from this function alone.
        updater = std::make_unique<FeedUpdater>(network, feed, QVersionNumber(2, 0));
        service = std::make_unique<UpdateService>(*updater, [] { return false; });
        model = std::make_unique<SupportSettingsView>(opener, QStringLiteral("2.0"), QStringLiteral("200"));
        model->setUpdateService(service.get());
        host = std::make_unique<QuickWindowHost>(QStringLiteral("views/settings/SupportSettingsView.qml"),
                                                 QVariantMap{{"viewModel", QVariant::fromValue(model.get())}},
                                                 QSize(740, 600));
        ASSERT_TRUE(host->root()) << host->error.toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host->window));
    }
    // The feed's path is resolved against the address the local backend is listening on.
    void open() { open(backend.baseUrl().resolved(QUrl("/updates/feed.json"))); }
    void serveFeed(int status, const QJsonValue& body, int delayMs = 0)
    {
        // Sets the answer for the feed request, so it has to be called before the check it is
        // meant for.
        backend.script({{"method", "GET"}, {"path", "/updates/feed.json"}, {"status", status}, {"body", body},
                        {"delayMs", delayMs}});
    }
    void check()
    {
        ASSERT_TRUE(host->click("checkForUpdatesButton"));
        // Each poll first runs the scheduler's pending work and then asks the service, so anything
        // queued by then is done before the state is read.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            scheduler->runPending();
            return !service->isChecking();
        }, 10000));
    }
    using Looks = std::pair<QString, QString>;
    // "checking", "available", "upToDate" or "" beside the program's name, and the banner's text.
    std::pair<QString, QString> looks()
    {
        QString status;
        if (shown(*host, "checkingIndicator"))
            status = "checking";
        // Appending instead of assigning means that two indicators shown together give a joined
        // text such as "availableupToDate", which matches no expected value.
        if (shown(*host, "updateAvailableStatus"))
            status += "available";
        if (shown(*host, "upToDateStatus"))
            status += "upToDate";
        return {status, shown(*host, "errorBanner") ? text(*host, "errorText") : QString()};
    }

    ScopedScheduler scheduler;
    DevBackend backend;
    QNetworkAccessManager network;
    FakeUrlOpener opener;
    // Declared in the order they are built, so the window is destroyed first and the updater last,
    // and nothing outlives what it was given.
    std::unique_ptr<FeedUpdater> updater;
    std::unique_ptr<UpdateService> service;
    std::unique_ptr<SupportSettingsView> model;
    std::unique_ptr<QuickWindowHost> host;
};

TEST_F(SupportSettingsViewTest, ChecksShowWhatTheFeedSaid)
{
    open();
    EXPECT_EQ(text(*host, "versionLine"), "Version 2.0 (200)");
    EXPECT_EQ(looks(), (Looks{"", ""}));
    EXPECT_EQ(text(*host, "checkForUpdatesButton"), "Check for Updates");

    // The feed names the same version and build as the running program, so there is nothing newer
    // to offer.
    serveFeed(200, QJsonObject{{"version", "2.0"}, {"build", "200"}, {"url", "https://example.org/k.tar.gz"}});
    check();
    EXPECT_EQ(looks(), (Looks{"upToDate", ""}));

    serveFeed(404, QJsonObject{});
    check();
    // The wording of the error is left open; the test asks just that there is one.
    const auto [failedStatus, failure] = looks();
    EXPECT_EQ(failedStatus, "");
    EXPECT_FALSE(failure.isEmpty());

    // 2.1 is above the running 2.0, and the successful answer also clears the earlier error.
    serveFeed(200, QJsonObject{{"version", "2.1"}, {"build", "210"}, {"url", "https://example.org/k.tar.gz"}});
    check();
    EXPECT_EQ(looks(), (Looks{"available", ""}));

    // A failure after an earlier "found" keeps the finding beside the error.
    serveFeed(200, QJsonValue("not a feed"));
    check();
    const auto [laterStatus, laterFailure] = looks();
    EXPECT_EQ(laterStatus, "available");
    EXPECT_FALSE(laterFailure.isEmpty());

    // While the feed is slow: the spinner wins, the button waits, the banner is gone.
    serveFeed(200, QJsonObject{{"version", "2.0"}, {"build", "200"}, {"url", "https://example.org/k.tar.gz"}}, 500);
    // The button is clicked directly because check() would wait until the checking state was over;
    // the 500 ms delay leaves time to look at it.
    ASSERT_TRUE(host->click("checkForUpdatesButton"));
    EXPECT_EQ(looks(), (Looks{"checking", ""}));
    EXPECT_EQ(text(*host, "checkForUpdatesButton"), "Checking...");
    EXPECT_FALSE(host->find("checkForUpdatesButton")->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        scheduler->runPending();
        return !service->isChecking();
    }, 10000));
    // A completed check replaces the earlier finding, unlike the failed one before it.
    EXPECT_EQ(looks(), (Looks{"upToDate", ""}));
}

TEST_F(SupportSettingsViewTest, AVeryLongErrorWraps)
{
    open();
    // The sentence has 28 characters with its trailing space, so 20 copies make 560, too many for
    // one line of a 740-pixel window.
    service->didAbortWithError({QString("The feed could not be read. ").repeated(20), "test", 1});
    ASSERT_TRUE(QTest::qWaitFor([&] { scheduler->runPending(); return shown(*host, "errorBanner"); }));
    QQuickItem* error = host->find("errorText");
    // Layouts settle on the next frame.
    EXPECT_TRUE(QTest::qWaitFor([&] { return error->property("lineCount").toInt() > 3; }));
    // Together with the line count this shows that the text wrapped instead of running past the
    // window's edge.
    EXPECT_LE(error->width(), host->window.width());
}

TEST_F(SupportSettingsViewTest, WithoutAFeedNoCheckIsOffered)
{
    // With no feed address the button is hidden altogether, not merely disabled.
    open(std::nullopt);
    EXPECT_FALSE(shown(*host, "checkForUpdatesButton"));
    EXPECT_EQ(looks(), (Looks{"", ""}));
}

TEST_F(SupportSettingsViewTest, TheMailLinkOpensTheMailHandlerWithAPointingHandOnlyOverIt)
{
    open();
    QQuickItem* link = host->find("supportEmailLink");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->property("text").toString(), "support@kelvora.ai");
    // The pointer goes to the middle of the link, in window coordinates; the cursor is read from
    // the window, where Qt applies the shape of the item under the pointer.
    QTest::mouseMove(&host->window, link->mapToScene({link->width() / 2, link->height() / 2}).toPoint());
    EXPECT_EQ(host->window.cursor().shape(), Qt::PointingHandCursor);
    // A point near the window's corner, off the link, where the arrow has to come back.
    QTest::mouseMove(&host->window, QPoint(5, 5));
    EXPECT_EQ(host->window.cursor().shape(), Qt::ArrowCursor);
    ASSERT_TRUE(host->click("supportEmailLink"));
    // The fake opener records the address, so the test starts no mail program.
    EXPECT_EQ(opener.opened, QList<QUrl>({QUrl("mailto:support@kelvora.ai")}));
    EXPECT_TRUE(host->window.isVisible());
}

// The version falls back to 1.0.0 and the build to 1. Giving one part leaves the other's fallback
// in force, so the two are never replaced as a pair.
TEST(SupportSettingsViewVersion, EachMissingPartFallsBackOnItsOwn)
{
    FakeUrlOpener opener;
    EXPECT_EQ(SupportSettingsView(opener, std::nullopt, std::nullopt).versionLine(), "Version 1.0.0 (1)");
    EXPECT_EQ(SupportSettingsView(opener, QStringLiteral("0.3.1"), std::nullopt).versionLine(), "Version 0.3.1 (1)");
    EXPECT_EQ(SupportSettingsView(opener, std::nullopt, QStringLiteral("42")).versionLine(), "Version 1.0.0 (42)");
}

} // namespace
