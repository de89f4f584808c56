/*
 * Drives the main window through a test host and keeps pictures of its states without comparing
 * them; the assertions serve to prove that a state was reached before it is pictured. A test first
 * brings the window to a starting point (the sign-in page, the onboarding or the main layout),
 * then steps through states, mostly waiting on a property of the live QML item or on a settled
 * sheet. Pages are pictured through the host's window, while a sheet is a window of its own, found
 * by the name of its host item. Order matters within a test, since each step starts from what the
 * one before left open, selected or stored.
 */
#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/MainViewFixture.h"
#include "support/OpenSheet.h"
#include "support/ScreenCapture.h"
#include "support/ShownPopup.h"
#include "services/DigestService.h"
#include "views/LoginView.h"
#include "views/digests/DigestView.h"

namespace {

using ScreenCapture::keepBoth;

// The main window walked through as a new user meets it: the sign-in steps and their errors, the
// onboarding, every page with and without content, and the sheets the pages open.
class MainWindowScreens : public MainViewFixture {
protected:
    // Pictures the main window only; a sheet has its own window and goes through shootSheet or
    // through keepBoth on that window.
    void shoot(const QString& name) { keepBoth(host->window, name); }
    // An ASSERT returns from this helper alone, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well. The sheet is closed here because the next
    // step expects the page uncovered.
    void shootSheet(const char* hostName, const QString& name)
    {
        QQuickWindow* sheet = openSheet(host->root(), QString::fromLatin1(hostName));
        ASSERT_TRUE(sheet) << hostName;
        keepBoth(*sheet, name);
        ASSERT_TRUE(closeSheet(host->root(), QString::fromLatin1(hostName))) << hostName;
    }
    // Returns once the clicked button reports itself selected, so that the picture that follows
    // shows the new page and not the one before; gives up after 10000 ms.
    void show(const char* sidebarButton)
    {
        ASSERT_TRUE(host->click(QString::fromLatin1(sidebarButton))) << sidebarButton;
        ASSERT_TRUE(QTest::qWaitFor([&] { return find(sidebarButton)->property("isSelected").toBool(); }, 10000));
    }
    // Dictations on Home and reads in the library, stored as the program stores them.
    void fillLibrary()
    {
        // Oldest first: i = 0 is dated 600 * 3 = 1800 s before the clock's now, i = 1 1200 s and i
        // = 2 600 s, so number 3 is the newest.
        for (int i = 0; i < 3; ++i) {
            DictationHistoryItem item;
            item.id = QUuid::createUuid();
            item.polishedText = item.rawTranscript =
                QStringLiteral("Remind me to send the quarterly figures to Marta before Friday, number %1.").arg(i + 1);
            item.createdAt = clock->now().addSecs(-600 * (3 - i));
            history->addItem(item);
        }
        // Saved through the API one after the other, each having to succeed before the next is
        // sent; a title also gives the text, as in "How sourdough rises text.".
        for (const char* title : {"How sourdough rises", "The history of the printing press", "A short guide to tides"})
            ASSERT_TRUE(finish(api->saveTextContent(QString::fromLatin1(title) + " text.", title, "text", std::nullopt))
                            .succeeded());
        // The saves above go through api and not through the store, so the store is emptied and
        // loaded anew to pick them up. Its loading and the clock's pending work are finished
        // before the caller takes a picture.
        store->reset();
        store->loadInitialData();
        settleStore();
        clock->runPending();
    }
};

// A dictation whose transcription failed, between two transcribed ones: its row says so and
// why, with Retry and Delete shown without hovering.
TEST_F(MainWindowScreens, DictationHistoryWithAFailedDictation)
{
    ASSERT_NO_FATAL_FAILURE(toMainLayout());
    ASSERT_NO_FATAL_FAILURE(fillLibrary());
    const QString name = QStringLiteral("dictation_1767268800.0.m4a");
    // The directory comes first because opening a QFile for writing creates the file but not its
    // parent folders. The history item further down carries only the file's name, so it has to be
    // the name written here.
    DictationStore::makeUserStorageDirectory(history->currentUserId());
    QFile recording(history->userStorageDirectory() + "/" + name);
    // write returns the number of bytes it took, so 5 shows that the whole of "audio" was
    // accepted.
    ASSERT_TRUE(recording.open(QIODevice::WriteOnly) && recording.write("audio") == 5);
    recording.close();
    history->addItem(DictationHistoryItem::failed(QUuid::createUuid(), clock->now().addSecs(-300), name,
                                                  QStringLiteral("Server error: 500")));
    clock->runPending();
    ASSERT_NO_FATAL_FAILURE(show("sidebarButtonDictation"));
    shoot("dictation-history-failed");
}

// Goes through the email, the code and a refused code on one LoginView, driven by its setters and
// not by typed keys. The sign-in is never completed: the last picture needs the error.
TEST_F(MainWindowScreens, SignInSteps)
{
    waitUntilReady();
    ASSERT_TRUE(shows(Screen::SignIn));
    auto* login = host->findObject<LoginView>(QStringLiteral("loginViewModel"));
    ASSERT_TRUE(login);
    shoot("signin-email-empty");
    login->setEmail(QStringLiteral("ada@example.org"));
    shoot("signin-email-entered");
    login->sendCode();
    // Waits for the code field and for the end of loading together, so that the picture shows
    // neither the email step nor a request under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return login->showOTPInput() && !login->isLoading(); }, 10000));
    shoot("signin-code-empty");
    // A code the backend is expected to refuse; if no error appears, the wait below fails the
    // test.
    login->setOtpCode(QStringLiteral("000000"));
    login->verifyCode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return login->hasError() && !login->isLoading(); }, 10000));
    shoot("signin-code-error");
}

// A newly signed-in user has to land on the onboarding. The model numbers its steps from 0 and the
// pictures from 1, so step 0 gives onboarding-step1 and step 4 onboarding-step5. The loop leaves
// the last step showing, and the sheet is opened from there.
TEST_F(MainWindowScreens, OnboardingSteps)
{
    waitUntilReady();
    ASSERT_FALSE(signIn().isEmpty());
    ASSERT_TRUE(shows(Screen::Onboarding));
    auto* onboarding = host->findObject<OnboardingViewModel>(QStringLiteral("onboardingViewModel"));
    ASSERT_TRUE(onboarding);
    for (int step = 0; step <= 4; ++step) {
        onboarding->setCurrentStep(step);
        shoot(QStringLiteral("onboarding-step%1").arg(step + 1));
    }
    // The last step, the browser's, explains what the browser connection reads.
    ASSERT_NO_FATAL_FAILURE(shootSheet("securityInfoSheetHost", "sheet-browser-security-info"));
}

// Home is pictured straight after toMainLayout, without a click, as the page the layout starts on.
// The others are reached by their sidebar buttons, and nothing may be stored before this test's
// pictures are taken.
TEST_F(MainWindowScreens, PagesEmpty)
{
    ASSERT_NO_FATAL_FAILURE(toMainLayout());
    shoot("home-empty");
    const std::pair<const char*, const char*> pages[] = {{"sidebarButtonDictation", "dictation-empty"},
                                                         {"sidebarButtonSaved", "saved-empty"},
                                                         {"sidebarButtonLibrary", "library-empty"},
                                                         {"sidebarButtonDigests", "digests-empty"},
                                                         {"sidebarButtonPodcasts", "podcasts-empty"}};
    for (const auto& [button, name] : pages) {
        ASSERT_NO_FATAL_FAILURE(show(button));
        shoot(QString::fromLatin1(name));
    }
}

// One long walk over three dictations and three reads. The preview, the account menu, the sheets
// and the alert are each closed before the walk goes on, because they would lie over the pictures
// that follow. The collapsed sidebar comes last, since nothing here expands it again.
TEST_F(MainWindowScreens, PagesWithContentSidebarAndSheets)
{
    ASSERT_NO_FATAL_FAILURE(toMainLayout());
    ASSERT_NO_FATAL_FAILURE(fillLibrary());
    shoot("home-items");
    ASSERT_NO_FATAL_FAILURE(show("sidebarButtonDictation"));
    shoot("dictation-history");
    ASSERT_TRUE(host->click("subTab_Vocabulary"));
    // The word field exists once the Vocabulary sub-tab is built, so its appearance marks the
    // moment for the picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("newWordField") != nullptr; }, 10000));
    shoot("dictation-vocabulary");
    ASSERT_NO_FATAL_FAILURE(show("sidebarButtonSaved"));
    shoot("saved-items");
    ASSERT_NO_FATAL_FAILURE(show("sidebarButtonLibrary"));
    shoot("library-rows");
    ASSERT_TRUE(clickItem(find("contentRow_0")));
    // The click on the row opens this sheet, not openSheet, so waiting for it to settle has to be
    // done here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheetSettled(sheetHost(host->root(), "previewSheet")->window()); }, 10000));
    keepBoth(*sheetHost(host->root(), "previewSheet")->window(), "sheet-content-preview");
    ASSERT_TRUE(closeSheet(host->root(), "previewSheet"));
    // EXPECT and not ASSERT: a missing tool tip is reported but does not cost the pictures that
    // follow.
    EXPECT_TRUE(hoverForToolTip(find("refreshButton")));
    shoot("tooltip-library-refresh");
    // Menus and dialogs of Qt Quick Controls are popups, which are QObjects but not QQuickItems,
    // so they are looked up with findUnder<QObject> and not with find.
    QObject* accountMenu = findUnder<QObject>(host->root(), QStringLiteral("accountMenu"));
    ASSERT_TRUE(accountMenu);
    // Opened as a user opens it: a click on the account button drops it below the button.
    ASSERT_TRUE(host->click(QStringLiteral("accountButton")));
    // A popup's "opened" turns true when its enter transition is over, and "visible" turns false
    // when its exit transition is. Opening therefore waits on the one and closing, below, on the
    // other.
    ASSERT_TRUE(QTest::qWaitFor([&] { return accountMenu->property("opened").toBool(); }, 10000));
    shoot("menu-account");
    QMetaObject::invokeMethod(accountMenu, "close");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !accountMenu->property("visible").toBool(); }, 10000));
    // The name serves twice: "Articles" clicks filterSegment_Articles and names the picture
    // library-filter-articles.
    for (const char* filter : {"Articles", "Listened", "Audio"}) {
        ASSERT_TRUE(host->click(QStringLiteral("filterSegment_") + filter)) << filter;
        shoot(QStringLiteral("library-filter-%1").arg(QString::fromLatin1(filter).toLower()));
    }
    ASSERT_NO_FATAL_FAILURE(shootSheet("addURLSheetHost", "sheet-add-url"));
    ASSERT_NO_FATAL_FAILURE(show("sidebarButtonDigests"));
    shoot("digests-with-library");
    // The page over this session's library, so that its create sheet offers the items above.
    QTemporaryDir digestsFolder;
    // The folder, the service and the page are locals in this order because each is built from the
    // one before; they are destroyed in reverse, the page first. The callback captures by
    // reference and must not be called once this test body has ended.
    DigestService digests(digestsFolder.path(), [&](QString text, std::optional<QString> voiceId,
                                                     std::optional<VoiceSettings> voice) {
        return api->generateInstantTTS(text, voiceId, voice);
    }, local.settings, tagger, tts);
    DigestView digestsPage(digests, tts, *store, *clock);
    // Has to happen before the create sheet is opened below. The QVariant holds a bare pointer, so
    // the page goes on belonging to this function.
    find("digestsPage")->setProperty("viewModel", QVariant::fromValue(&digestsPage));
    ASSERT_NO_FATAL_FAILURE(shootSheet("createDigestSheetHost", "sheet-create-digest"));
    ASSERT_NO_FATAL_FAILURE(show("sidebarButtonPodcasts"));
    ASSERT_NO_FATAL_FAILURE(shootSheet("createEpisodeSheetHost", "sheet-create-episode"));
    // openEpisodeSheet hands back an open window; closing it by its host's name is left to this
    // test.
    QQuickWindow* episode = openEpisodeSheet();
    ASSERT_TRUE(episode);
    keepBoth(*episode, "sheet-episode-detail");
    ASSERT_TRUE(closeSheet(host->root(), "episodeDetailSheetHost"));
    ASSERT_NO_FATAL_FAILURE(show("sidebarButtonHome"));
    QObject* alert = findUnder<QObject>(host->root(), QStringLiteral("errorAlert"));
    ASSERT_TRUE(alert);
    QMetaObject::invokeMethod(alert, "open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert->property("opened").toBool(); }, 10000));
    // The alert's message as a failed paste would leave it; the message is built once it opens.
    QQuickItem* message = find("errorAlertMessage");
    ASSERT_TRUE(message);
    message->setProperty("text", "Nothing to paste: the clipboard holds no text or link.");
    shoot("alert-error");
    QMetaObject::invokeMethod(alert, "close");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alert->property("visible").toBool(); }, 10000));
    ASSERT_TRUE(host->click("sidebarToggle"));
    // The collapse is read from the width: below 100 counts as collapsed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("sidebar")->width() < 100; }, 10000));
    shoot("sidebar-collapsed");
    EXPECT_TRUE(hoverForToolTip(find("sidebarButtonLibrary")));
    shoot("sidebar-collapsed-tooltip");
}

// The settings sheet on each tab, and every sheet its pages open, nested ones included.
TEST_F(MainWindowScreens, SettingsTabsAndTheirSheets)
{
    ASSERT_NO_FATAL_FAILURE(toMainLayout());
    // Stays open for the whole test: most sheets below are opened with this window as their
    // parent, and inSettings searches its content item.
    QQuickWindow* settings = openSheet(host->root(), QStringLiteral("settingsSheet"));
    ASSERT_TRUE(settings);
    const auto inSettings = [&](const QString& name) { return QuickWindowHost::find(settings->contentItem(), name); };
    const std::pair<const char*, const char*> tabs[] = {{"General", "settings-general"},
                                                        {"System", "settings-system"},
                                                        {"Data & Privacy", "settings-privacy"},
                                                        {"Your account", "settings-account"},
                                                        {"Support", "settings-support"}};
    // The row's object name is built from the tab's title as it stands, so "Data & Privacy" needs
    // a row named "tabRow_Data & Privacy".
    for (const auto& [tab, name] : tabs) {
        ASSERT_TRUE(clickItem(inSettings(QStringLiteral("tabRow_") + tab))) << tab;
        keepBoth(*settings, QString::fromLatin1(name));
    }

    ASSERT_TRUE(clickItem(inSettings(QStringLiteral("tabRow_System"))));
    ASSERT_TRUE(clickItem(inSettings(QStringLiteral("advancedDisclosure"))));
    // The loader can exist before it is fully shown, so the wait also asks for an opacity of 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return inSettings("advancedLoader") && inSettings("advancedLoader")->opacity() == 1; }, 10000));
    keepBoth(*settings, "settings-system-advanced");
    QQuickItem* scroll = inSettings(QStringLiteral("pageScroll"));
    ASSERT_TRUE(scroll);
    // If the scroll view's contentItem is no QQuickItem, the cast gives null and this picture is
    // left out without a failure.
    if (QQuickItem* flickable = scroll->property("contentItem").value<QQuickItem*>()) {
        // The content's height less the visible height is the last offset: 1000 - 600 scrolls to
        // 400. The maximum with 0 keeps a short page at its top, where 500 - 600 would give -100.
        flickable->setProperty("contentY", std::max(0.0, flickable->property("contentHeight").toDouble() - flickable->height()));
        keepBoth(*settings, "settings-system-bottom");
    }
    // Leaves the sheet open so that others can be opened from it; the caller closes it, naming the
    // same parent. The lambda returns a value, which gtest's ASSERT macros do not allow, hence
    // EXPECT and a null result that the callers test.
    const auto shootNested = [&](QObject* parent, const char* hostName, const QString& name) {
        QQuickWindow* sheet = openSheet(parent, QString::fromLatin1(hostName));
        EXPECT_TRUE(sheet) << hostName;
        if (sheet)
            keepBoth(*sheet, name);
        return sheet;
    };
    if (shootNested(settings, "voiceSheet", "sheet-voice-selector"))
        closeSheet(settings, "voiceSheet");

    ASSERT_TRUE(clickItem(inSettings(QStringLiteral("tabRow_General"))));
    // Sheets close from the inside out: the editor and the provider sheet have shortcuts as their
    // parent, which itself is closed last, on settings.
    if (QQuickWindow* shortcuts = shootNested(settings, "shortcutsSheet", "sheet-shortcuts")) {
        if (QQuickWindow* editor = shootNested(shortcuts, "shortcutEditorSheet", "sheet-shortcut-editor")) {
            // Saving before any key was recorded is refused with a message under the keys.
            QObject* model = sheetModel(editor, QStringLiteral("shortcutEditorSheetContent"));
            EXPECT_TRUE(model);
            if (model) {
                QMetaObject::invokeMethod(model, "confirm");
                EXPECT_TRUE(QTest::qWaitFor([&] { return !model->property("errorMessage").toString().isEmpty(); }, 10000));
                // The message changes what the sheet shows, so the sheet has to settle a second
                // time before it is pictured.
                EXPECT_TRUE(QTest::qWaitFor([&] { return sheetSettled(editor); }, 10000));
                keepBoth(*editor, "sheet-shortcut-editor-error");
            }
            closeSheet(shortcuts, "shortcutEditorSheet");
        }
        if (shootNested(shortcuts, "aiProviderSheet", "sheet-ai-provider"))
            closeSheet(shortcuts, "aiProviderSheet");
        closeSheet(settings, "shortcutsSheet");
    }
    if (QQuickWindow* modes = shootNested(settings, "modesSheet", "sheet-modes")) {
        if (shootNested(modes, "modeEditorSheet", "sheet-mode-editor"))
            closeSheet(modes, "modeEditorSheet");
        closeSheet(settings, "modesSheet");
    }
    for (const auto& [hostName, name] : {std::pair{"microphoneSheet", "sheet-microphone"}, std::pair{"languageSheet", "sheet-languages"}}) {
        if (shootNested(settings, hostName, QString::fromLatin1(name)))
            closeSheet(settings, hostName);
    }
}

} // namespace
