/*
 * Runs the Data & Privacy page in a real window against a local backend and checks what a choice
 * does to the stored setting, the switch, the log and the server. The page calls its view model,
 * which hands server work to a PrivacyChangeQueue that sends one change at a time. Tests script
 * slow or failing replies and then compare the backend's journal with the "[Privacy]" log lines.
 * Waiting mixes real time for the replies with runPending() for work on the virtual main queue, so
 * both have to be driven before a result is final.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "foundation/Paths.h"
#include "services/PrivacyChangeQueue.h"
#include "support/DictationStoreFixture.h"
#include "support/FakeUrlOpener.h"
#include "support/LogCapture.h"
#include "support/QuickWindowHost.h"
#include "views/settings/PrivacySettingsView.h"

namespace {

// Makes a finished dictation with a fresh id. A higher number means an older one, by one second
// each, so a series has distinct times in a known order.
DictationHistoryItem dictation(int number)
{
    DictationHistoryItem item;
    item.id = QUuid::createUuid();
    item.rawTranscript = QStringLiteral("Dictation %1").arg(number);
    item.polishedText = item.rawTranscript;
    item.createdAt = QDateTime::currentDateTimeUtc().addSecs(-number);
    return item;
}

// The Data & Privacy page, over a signed-in session of the local backend.
class PrivacySettingsViewTest : public DictationStoreFixture {
protected:
    void SetUp() override
    {
        DictationStoreFixture::SetUp();
        // Signing in comes before the store and the page, which are then built for that user.
        userId = signIn();
        createStore();
        // Taken after sign-in and store creation, so their requests do not show up in
        // serverCalls().
        journalMark = backend.journal().size();
        queue = std::make_unique<PrivacyChangeQueue>(*auth);
        openPage();
    }
    void TearDown() override
    {
        // The window goes first because its QML holds a pointer to the model. The model goes next,
        // while the queue, store and settings it was built on still exist.
        page.reset();
        model.reset();
    }

    void openPage()
    {
        // The model is built on the fixture's settings, store, api, queue and opener, so a test
        // can change or inspect them behind the page's back.
        model = std::make_unique<PrivacySettingsView>(local.settings, *store, *api, *queue, opener);
        page = std::make_unique<QuickWindowHost>(QStringLiteral("views/settings/PrivacySettingsView.qml"),
                                                 QVariantMap{{"viewModel", QVariant::fromValue(model.get())}},
                                                 QSize(740, 900));
        ASSERT_TRUE(page->root()) << page->error.toStdString();
        // Clicks are sent to a real window, which has to be on screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page->window));
    }

    QQuickItem* item(const char* name) { return page->find(QString::fromLatin1(name)); }
    bool switchShowsOn() { return item("privacySwitch")->property("checked").toBool(); }
    bool switchEnabled() { return item("privacySwitch")->isEnabled(); }
    bool progressShown() { return item("privacyProgress")->isVisible(); }
    // Finds the alert by its object name and reads whether it is open, so a test can wait for both
    // its opening and its closing.
    bool alertOpen(const char* name) { return page->root()->findChild<QObject*>(name)->property("opened").toBool(); }
    // Flips the switch and answers the warning it raises with `button`.
    void flipAndAnswer(const char* alert, const QString& button)
    {
        // The alert has to match the present mode: switching off raises privacyModeOffWarning,
        // switching on privacyModeOnWarning. The helper returns only once the alert has closed, so
        // the next click meets the page and not the alert.
        ASSERT_TRUE(page->click("privacySwitch"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return alertOpen(alert); }));
        ASSERT_TRUE(page->click("alertButton_" + button));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !alertOpen(alert); }));
    }
    // The profile updates and history deletions the backend received, in order.
    QStringList serverCalls()
    {
        // A profile entry carries its body, for example PATCH {"privacyMode":false}, as the mode
        // sent is what matters there. A GET of the dictations is the trace of a sync. Requests to
        // other paths are left out.
        QStringList calls;
        const QJsonArray journal = backend.journal();
        for (qsizetype i = journalMark; i < journal.size(); ++i) {
            const QJsonValue request = journal[i];
            const QString path = request["path"].toString();
            const QString method = request["method"].toString();
            if (path == "/api/profile")
                calls.append(method + " " + request["body"].toString());
            else if (path == "/api/dictations" && method != "GET")
                calls.append(method + " " + path);
            else if (path == "/api/dictations")
                calls.append("GET " + path);
        }
        return calls;
    }
    QStringList privacyLog() { return log.withPrefix("[Privacy]"); }
    void waitUntilSwitchEnabled()
    {
        // Queued changes take their turn on a later turn of the (virtual) main queue.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            clock->runPending();
            // All three are needed. Keeping the server's data leaves the switch enabled
            // throughout, so the switch alone would not show that a sync is running or that a
            // change still waits.
            return switchEnabled() && !store->isSyncing() && queue->waitingCount() == 0;
        }, 10000));
    }
    // Scripts the next replies to the profile update: the status, how long the reply is held back
    // and how many requests it covers. The body is the same for 200, because the update is judged
    // successful without a profile in it.
    void scriptProfile(int status, int delayMs = 0, int times = 1)
    {
        backend.script({{"method", "PATCH"}, {"path", "/api/profile"}, {"status", status},
                        {"body", QJsonObject{{"error", "scripted"}}}, {"delayMs", delayMs}, {"times", times}});
    }

    LogCapture log;
    // Journal entries before it are left out of serverCalls().
    qsizetype journalMark = 0;
    FakeUrlOpener opener;
    QString userId;
    // Belongs to the fixture and not to the page, so a change already under way can finish after
    // page and model are gone.
    std::unique_ptr<PrivacyChangeQueue> queue;
    std::unique_ptr<PrivacySettingsView> model;
    std::unique_ptr<QuickWindowHost> page;
};

TEST_F(PrivacySettingsViewTest, EachCancelWritesNothingAndTheSwitchKeepsShowingTheSetting)
{
    // Compared byte for byte below, so even rewriting the same setting in another form would be
    // noticed.
    const QString settingsFile = local.dir.filePath("defaults.json");
    for (const bool mode : {true, false}) {
        SCOPED_TRACE(mode);
        local.settings.setPrivacyMode(mode);
        QFile file(settingsFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Read after the mode was set, so the comparison covers only what the flip and the Cancel
        // do.
        const QByteArray before = file.readAll();
        file.close();
        log.clear();
        // The length of the whole journal, so a request to any path would show, not just those
        // that serverCalls() lists.
        const qsizetype journalBefore = backend.journal().size();

        flipAndAnswer(mode ? "privacyModeOffWarning" : "privacyModeOnWarning", "Cancel");
        EXPECT_EQ(local.settings.privacyMode(), mode);
        // The click has moved the switch, so after Cancel it must fall back to the stored mode.
        EXPECT_EQ(switchShowsOn(), mode);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
        EXPECT_TRUE(privacyLog().isEmpty());
        EXPECT_EQ(backend.journal().size(), journalBefore);
    }
    // Escape answers Cancel too.
    page->window.requestActivate();
    // Key presses need an active window, unlike the clicks above. The loop ended with the mode
    // off, so this click raises the warning about switching it on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page->window));
    ASSERT_TRUE(page->click("privacySwitch"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alertOpen("privacyModeOnWarning"); }));
    QTest::keyClick(&page->window, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alertOpen("privacyModeOnWarning"); }));
    EXPECT_FALSE(local.settings.privacyMode());
    // The model's own flag has to drop as well, not only the alert on screen.
    EXPECT_FALSE(model->showingPrivacyModeOnWarning());
}

TEST_F(PrivacySettingsViewTest, EnableSyncTellsTheServerThenSyncs)
{
    local.settings.setPrivacyMode(true);
    // The reply is held for 1.5 s so that the busy state can be observed before it ends.
    backend.script({{"method", "PATCH"}, {"path", "/api/profile"}, {"status", 200},
                    {"body", QJsonObject{{"profile", QJsonObject{{"privacyMode", false}}}}}, {"delayMs", 1500}});
    flipAndAnswer("privacyModeOffWarning", "Enable Sync");
    // The setting and the switch change as soon as the choice is made, while the reply is still
    // outstanding; only the disabled switch and the progress tell that work is going on.
    EXPECT_FALSE(local.settings.privacyMode());
    EXPECT_FALSE(switchShowsOn());
    EXPECT_FALSE(switchEnabled());
    EXPECT_TRUE(progressShown());
    waitUntilSwitchEnabled();
    EXPECT_FALSE(progressShown());
    EXPECT_EQ(privacyLog(), QStringList({"[Privacy] Turning OFF privacy mode, calling server...",
                                         "[Privacy] Server update successful (privacyMode: false)"}));
    // The order matters: the server learns the new mode before the history is fetched.
    EXPECT_EQ(serverCalls(), QStringList({R"(PATCH {"privacyMode":false})", "GET /api/dictations"}));
}

TEST_F(PrivacySettingsViewTest, EnableSyncWithAFailingServerStillSyncs)
{
    local.settings.setPrivacyMode(true);
    // The update fails with 500. The local mode stays off and the sync follows all the same, so
    // the calls equal those of the successful case and only the log differs.
    scriptProfile(500);
    flipAndAnswer("privacyModeOffWarning", "Enable Sync");
    waitUntilSwitchEnabled();
    EXPECT_FALSE(local.settings.privacyMode());
    EXPECT_EQ(privacyLog(), QStringList({"[Privacy] Turning OFF privacy mode, calling server...",
                                         "[Privacy] Failed to update server: serverError(500)"}));
    EXPECT_EQ(serverCalls(), QStringList({R"(PATCH {"privacyMode":false})", "GET /api/dictations"}));
}

TEST_F(PrivacySettingsViewTest, KeepServerDataSendsTheModeWithoutDisablingTheSwitch)
{
    local.settings.setPrivacyMode(false);
    // Holds the reply back for 300 ms, so the checks right after the choice run while the update
    // is under way.
    scriptProfile(200, 300);
    flipAndAnswer("privacyModeOnWarning", "Keep Server Data");
    EXPECT_TRUE(local.settings.privacyMode());
    EXPECT_TRUE(switchShowsOn());
    EXPECT_TRUE(switchEnabled());
    EXPECT_FALSE(progressShown());
    // The switch stays enabled here and cannot mark the end, so the test waits for the second log
    // line, which reports the result.
    ASSERT_TRUE(QTest::qWaitFor([&] { return privacyLog().size() == 2; }, 10000));
    EXPECT_EQ(privacyLog(), QStringList({"[Privacy] Updating server privacy mode to: true",
                                         "[Privacy] Server update successful (privacyMode: true)"}));
    // No GET follows: switching privacy on starts no sync.
    EXPECT_EQ(serverCalls(), QStringList({R"(PATCH {"privacyMode":true})"}));
}

// Deleting the server's history, then the profile update; each failure is one line, and a
// failed or unreadable deletion sends no profile update.
TEST_F(PrivacySettingsViewTest, DeleteServerDataDeletesThenUpdatesTheProfile)
{
    struct Case {
        const char* name;
        std::optional<QJsonObject> deletion; // scripted DELETE reply {"status", "body"}
        int profileStatus;                   // 0: the real handler
        QStringList calls;
        // The exact "[Privacy]" lines expected. A deletion and update that both succeed log
        // nothing.
        QStringList lines;
    };
    // In the last case the server answers 200 with a body that cannot be decoded as a deletion
    // reply. That counts as a failure, so no PATCH follows. Its lines are left empty here because
    // the error is checked separately below.
    const QList<Case> cases{
        {"both succeed", std::nullopt, 0,
         {"DELETE /api/dictations", R"(PATCH {"privacyMode":true})"}, {}},
        {"profile fails", std::nullopt, 500,
         {"DELETE /api/dictations", R"(PATCH {"privacyMode":true})"},
         {"[Privacy] Failed to delete/update: serverError(500)"}},
        {"deletion fails", QJsonObject{{"status", 503}, {"body", QJsonObject{}}, {"delayMs", 1500}}, 0,
         {"DELETE /api/dictations"}, {"[Privacy] Failed to delete/update: serverError(503)"}},
        {"deletion unreadable", QJsonObject{{"status", 200}, {"body", QJsonObject{{"ok", true}}}}, 0,
         {"DELETE /api/dictations"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Moves the mark up, so that serverCalls() lists only this case's requests; the journal
        // itself keeps growing.
        journalMark = backend.journal().size();
        log.clear();
        local.settings.setPrivacyMode(false);
        if (c.deletion)
            backend.script({{"method", "DELETE"}, {"path", "/api/dictations"}, {"status", (*c.deletion)["status"]},
                            {"body", (*c.deletion)["body"]}, {"delayMs", (*c.deletion)["delayMs"].toInt()}});
        // The deletion always uses its own script or the real handler; this one only replaces the
        // profile update after it.
        if (c.profileStatus)
            scriptProfile(c.profileStatus);

        flipAndAnswer("privacyModeOnWarning", "Delete Server Data");
        EXPECT_TRUE(local.settings.privacyMode());
        // Only the deletion delayed by 1.5 s is sure to be running still; in the other cases the
        // work may already be over.
        if (c.deletion && (*c.deletion)["delayMs"].toInt() > 0) {
            // While the slow deletion runs.
            EXPECT_FALSE(switchEnabled());
            EXPECT_TRUE(progressShown());
        }
        waitUntilSwitchEnabled();
        EXPECT_FALSE(progressShown());
        // The mode stays on whether or not the server's part succeeded.
        EXPECT_TRUE(local.settings.privacyMode());
        EXPECT_EQ(serverCalls(), c.calls);
        // The text inside decodingError(...) is the decoder's own wording, so only the start of
        // the line is fixed.
        if (QString(c.name) == "deletion unreadable") {
            ASSERT_EQ(privacyLog().size(), 1) << privacyLog().join('\n').toStdString();
            EXPECT_TRUE(privacyLog().first().startsWith("[Privacy] Failed to delete/update: decodingError("))
                << privacyLog().first().toStdString();
        } else {
            EXPECT_EQ(privacyLog(), c.lines);
        }
    }
}

// Two choices in quick succession reach the server in the order they were made, so the
// server ends with the latest.
TEST_F(PrivacySettingsViewTest, ASecondChangeWaitsForTheFirstReply)
{
    local.settings.setPrivacyMode(false);
    // Holds the first reply back for 400 ms, long enough to make the second choice meanwhile.
    scriptProfile(200, 400);
    flipAndAnswer("privacyModeOnWarning", "Keep Server Data");
    // Makes sure that the first update has reached the backend, so that the second change is
    // really the one waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return serverCalls().size() == 1; }, 10000));
    flipAndAnswer("privacyModeOffWarning", "Enable Sync");
    // Counts changes waiting for their turn; the one being sent is not included.
    EXPECT_EQ(queue->waitingCount(), 1);
    waitUntilSwitchEnabled();
    EXPECT_FALSE(local.settings.privacyMode());
    EXPECT_EQ(serverCalls(), QStringList({R"(PATCH {"privacyMode":true})", R"(PATCH {"privacyMode":false})",
                                          "GET /api/dictations"}));
    // The line about turning privacy off is written when the choice is made, so it comes before
    // the success of the first change, although its own PATCH goes out only after that reply.
    EXPECT_EQ(privacyLog(), QStringList({"[Privacy] Updating server privacy mode to: true",
                                         "[Privacy] Turning OFF privacy mode, calling server...",
                                         "[Privacy] Server update successful (privacyMode: true)",
                                         "[Privacy] Server update successful (privacyMode: false)"}));
}

// The refresh and retry of an unauthorised reply fail too: the client signs the user out, and
// the mode the user chose stays stored for them.
TEST_F(PrivacySettingsViewTest, AProfileUpdateUnauthorisedTwiceSignsOutAndKeepsTheLocalMode)
{
    local.settings.setPrivacyMode(false);
    // Two replies of 401: one for the update and one for its retry, so the retry cannot rescue it.
    scriptProfile(401, 0, 2);
    model->enablePrivacyModeKeepingServerData();
    ASSERT_TRUE(QTest::qWaitFor([&] { return privacyLog().size() == 2; }, 10000));
    EXPECT_EQ(privacyLog().last(), "[Privacy] Failed to update server: unauthorized");
    // The sign-out is completed through the virtual main queue, so that queue is run on each
    // check.
    ASSERT_TRUE(QTest::qWaitFor([&] { clock->runPending(); return !auth->isLoggedIn(); }, 10000));
    // Read from the stored defaults under the user's own key, since by now nobody is signed in.
    EXPECT_EQ(local.defaults.boolean("privacyMode_" + userId), true);
}

TEST_F(PrivacySettingsViewTest, AChangeQueuedForAUserWhoSignedOutIsDropped)
{
    local.settings.setPrivacyMode(false);
    scriptProfile(200, 400);
    // The first change is sent and held for 400 ms; the second, which would delete the server's
    // history, has to wait behind it.
    model->enablePrivacyModeKeepingServerData();
    model->enablePrivacyModeDeletingServerData();
    // The user signs out only after the first request has arrived, so exactly one change is under
    // way and one is queued.
    ASSERT_TRUE(QTest::qWaitFor([&] { return serverCalls().size() == 1; }, 10000));
    finish(auth->signOut());
    waitUntilSwitchEnabled();
    EXPECT_TRUE(privacyLog().contains("[Privacy] Dropped a queued privacy change: its user has signed out"));
    // No DELETE appears: the queued deletion is dropped and does not run for whoever signs in
    // next.
    EXPECT_EQ(serverCalls(), QStringList({R"(PATCH {"privacyMode":true})"}));
}

TEST_F(PrivacySettingsViewTest, AClosedPageIsNotTouchedWhenItsChangeEnds)
{
    local.settings.setPrivacyMode(true);
    scriptProfile(200, 300);
    model->enableSync();
    // Closes the page and destroys its model while the reply is still 300 ms away. The change has
    // to end without either.
    page.reset();
    model.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("[Privacy] Server update successful (privacyMode: false)"); },
                                10000));
    // Lets the sync and the queue come to rest before the fixture is taken apart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isSyncing() && queue->waitingCount() == 0; }, 10000));
}

TEST_F(PrivacySettingsViewTest, CountLineFollowsTheWholeHistoryThroughDelete)
{
    EXPECT_EQ(item("countLine")->property("text").toString(), "0 transcripts stored locally");
    // Failed dictations keep only their recording: they are no transcripts, and are counted apart.
    const auto addFailed = [&](int i) {
        // Names a recording but creates no file, as the count needs only the entry.
        store->addItem(DictationHistoryItem::failed(QUuid::createUuid(), QDateTime::currentDateTimeUtc(),
                                                    QStringLiteral("dictation_%1.m4a").arg(i), "Network error"));
    };
    // One failed entry alone: transcripts stay at 0 and the recording is worded in the singular.
    addFailed(0);
    EXPECT_EQ(item("countLine")->property("text").toString(),
              "0 transcripts stored locally, and 1 recording of a failed dictation");
    for (int i = 0; i < 57; ++i)
        store->addItem(dictation(i));
    for (int i = 1; i < 3; ++i)
        addFailed(i);
    // items() holds just 20 of the 60 entries, so the line must count allItems(): 57 transcripts
    // plus 3 failed recordings.
    EXPECT_EQ(store->items().size(), 20);
    EXPECT_EQ(store->allItems().size(), 60);
    EXPECT_EQ(item("countLine")->property("text").toString(),
              "57 transcripts stored locally, and 3 recordings of failed dictations");
    const QString recordings = store->userStorageDirectory();
    // Creates the folder, so that the delete meets one on disk as it would after real recordings.
    ASSERT_TRUE(QDir().mkpath(recordings));

    ASSERT_TRUE(page->click("deleteHistoryButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alertOpen("deleteConfirmation"); }));
    ASSERT_TRUE(page->click("alertButton_Delete"));
    ASSERT_TRUE(QTest::qWaitFor([&] { clock->runPending(); return store->allItems().isEmpty(); }));
    EXPECT_EQ(item("countLine")->property("text").toString(), "0 transcripts stored locally");
    EXPECT_TRUE(privacyLog().isEmpty());
    // Deleting the local history is no privacy change: it logs nothing and sends the server
    // neither a deletion nor an update.
    EXPECT_EQ(serverCalls(), QStringList());
}

TEST_F(PrivacySettingsViewTest, DeleteWithNobodySignedInKeepsEveryUsersFolder)
{
    // A recording in the user's own folder, written while signed in, to show afterwards whether
    // the delete went too far.
    const QString kept = DictationStore::userStorageDirectory(userId) + "/kept.m4a";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(kept).path()));
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("audio");
    file.close();
    finish(auth->signOut());
    // Lets the sign-out reach the store first, so the delete really runs with no current user.
    clock->runPending();

    model->requestDeleteHistory();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alertOpen("deleteConfirmation"); }));
    ASSERT_TRUE(page->click("alertButton_Delete"));
    // Runs what the confirmed delete may have queued; without this the file could survive merely
    // because nothing had run yet.
    clock->runPending();
    EXPECT_TRUE(QFile::exists(kept));
}

TEST_F(PrivacySettingsViewTest, TextsAndLinks)
{
    local.settings.setPrivacyMode(true);
    EXPECT_EQ(item("modeTitle")->property("text").toString(), "Privacy Mode On");
    // The same open page has to follow the setting, so its title changes without being reloaded.
    local.settings.setPrivacyMode(false);
    EXPECT_EQ(item("modeTitle")->property("text").toString(), "Privacy Mode Off");
    EXPECT_EQ(item("modeDescription")->property("text").toString(),
              "Your dictation history syncs across all your devices.");

    QString expected = Paths::applicationSupport();
    // A folder below the home directory is shown with a tilde: with the home /home/me,
    // /home/me/data becomes ~/data. The added slash keeps a sibling such as /home/me2 from
    // matching.
    if (expected.startsWith(QDir::homePath() + "/"))
        expected = "~" + expected.mid(QDir::homePath().size());
    EXPECT_EQ(model->storageLine(), "Audio files are saved in " + expected + "/");

    ASSERT_TRUE(page->click("dataControlsLink"));
    ASSERT_TRUE(page->click("privacyPolicyLink"));
    // The fake opener records the addresses in click order, so no browser is started.
    EXPECT_EQ(opener.opened, QList<QUrl>({QUrl("https://kelvora.ai/data-controls"), QUrl("https://kelvora.ai/privacy")}));
}

} // namespace
