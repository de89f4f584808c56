// What a screen reader finds on each screen: the program's windows read over the desktop's
// accessibility bus (AT-SPI, as Orca reads them), where every control a person acts on must say
// what it is and what it does.
#include <QGuiApplication>
#include <QQuickWindow>
#include <QQuickItem>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>

#include "app/QmlModule.h"
#include "foundation/Scheduler.h"
#include "models/VoiceOption.h"
#include "panels/FloatingPanelWindow.h"
#include "panels/PermissionExplainerController.h"
#include "platform/linux/FeedUpdater.h"
#include "platform/linux/MessageBoxAlertPresenter.h"
#include "platform/linux/QuickReaderWindows.h"
#include "reader/FocusReaderController.h"
#include "reader/FocusReaderView.h"
#include "services/DigestService.h"
#include "services/NotesService.h"
#include "support/AccessibilityBus.h"
#include "support/AccessibilityEvents.h"
#include "support/AccessibleTree.h"
#include "support/FakeKeyEventMonitor.h"
#include "support/MainViewFixture.h"
#include "support/OpenSheet.h"
#include "support/QuickWindowHost.h"
#include "support/RevealInList.h"
#include "support/RunningInstance.h"
#include "support/StoredDigests.h"
#include "support/UserModes.h"
#include "support/VirtualScheduler.h"
#include "views/AppLayout.h"
#include "views/LoginView.h"
#include "views/RelativeTime.h"
#include "theme/Theme.h"
#include "views/SheetHost.h"
#include "views/library/LibraryView.h"

namespace {

// The first node named `name` with `role`; null when there is none.
const AccessibleNode* nodeNamed(const QList<AccessibleNode>& nodes, const QString& name, const QString& role)
{
    const auto found = std::find_if(nodes.cbegin(), nodes.cend(), [&](const AccessibleNode& node) {
        return node.name == name && node.role == role;
    });
    return found == nodes.cend() ? nullptr : &*found;
}

// Every node, a line each, for failure messages.
QString namesOf(const QList<AccessibleNode>& nodes)
{
    QStringList lines;
    for (const AccessibleNode& node : nodes)
        lines.append(node.where() + QStringLiteral(" \"") + node.name + QLatin1Char('"'));
    return lines.join(QLatin1Char('\n'));
}

class AccessibleNamesTest : public MainViewFixture {
protected:
    static void SetUpTestSuite() { bus = &AccessibilityBus::forThisProgram(); }
    void SetUp() override
    {
        REQUIRE_ACCESSIBILITY_BUS();
        ASSERT_NO_FATAL_FAILURE(MainViewFixture::SetUp());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host->window, 10000));
    }

    // Every control shown in the program's windows has a name, said as plain words (no markup,
    // no mnemonic "&"), and so has every menu, popover and scroll bar; no text says it takes the
    // focus; the names of `expected` are among them, which also shows that the walk reached the
    // screen. `roles` are names that must be there with that role, such as a heading, or a
    // message a screen reader speaks as it appears. Returns what the walk found.
    QList<AccessibleNode> expectNamed(const QString& screen, const QStringList& expected,
                                      const QMap<QString, QString>& roles = {})
    {
        SCOPED_TRACE(screen.toStdString());
        const std::optional<QList<AccessibleNode>> nodes = walkOwnAccessibleTree(bus->address());
        EXPECT_TRUE(nodes) << "the accessibility registry does not list this program";
        if (!nodes)
            return {};
        static const QSet<QString> named{QStringLiteral("menu"), QStringLiteral("popup menu"),
                                         QStringLiteral("scroll bar"), QStringLiteral("dialog")};
        static const QRegularExpression markup(QStringLiteral("<[a-zA-Z/][^>]*>|&[^\\s]"));
        QStringList unnamed;
        QStringList roleless;
        QStringList focusableTexts;
        QStringList marked;
        QSet<QString> names;
        QMap<QString, QString> found;
        for (const AccessibleNode& node : *nodes) {
            names.insert(node.name);
            if (roles.contains(node.name) && !found.contains(node.name))
                found[node.name] = node.role;
            if (roles.value(node.name) == node.role)
                found[node.name] = node.role;
            if ((isControlRole(node.role) || named.contains(node.role)) && node.name.trimmed().isEmpty())
                unnamed.append(node.where() + itemAt(node.extents));
            if (node.role == QLatin1String("unknown") && !node.name.isEmpty())
                roleless.append(node.where() + QStringLiteral(" \"") + node.name + QLatin1Char('"'));
            if ((node.role == QLatin1String("label") || node.role == QLatin1String("heading")) && node.has(AccessibleNode::focusable))
                focusableTexts.append(node.where() + QStringLiteral(" \"") + node.name + QLatin1Char('"'));
            if (node.name.contains(markup))
                marked.append(node.where() + QStringLiteral(" \"") + node.name + QLatin1Char('"'));
        }
        EXPECT_TRUE(unnamed.isEmpty()) << "controls without a name:\n" << unnamed.join('\n').toStdString();
        EXPECT_TRUE(roleless.isEmpty()) << "named objects without a role:\n" << roleless.join('\n').toStdString();
        EXPECT_TRUE(focusableTexts.isEmpty()) << "texts said to take the focus:\n" << focusableTexts.join('\n').toStdString();
        EXPECT_TRUE(marked.isEmpty()) << "names with markup:\n" << marked.join('\n').toStdString();
        for (const QString& name : expected)
            EXPECT_TRUE(names.contains(name)) << "nothing is named \"" << name.toStdString() << '"';
        for (auto role = roles.cbegin(); role != roles.cend(); ++role) {
            EXPECT_EQ(found.value(role.key(), QStringLiteral("(nothing)")), role.value())
                << "the role of \"" << role.key().toStdString() << '"';
        }
        return *nodes;
    }

    // The object names of the shown item drawn at `extents` and of its ancestors, which tell a
    // reader of a failure which file to mend: the bus knows nothing of them.
    static QString itemAt(const QRect& extents)
    {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            auto* quick = qobject_cast<QQuickWindow*>(window);
            if (!quick || !quick->isVisible())
                continue;
            if (QQuickItem* item = itemAt(quick->contentItem(), extents)) {
                QStringList names;
                for (; item; item = item->parentItem()) {
                    if (!item->objectName().isEmpty())
                        names.prepend(item->objectName());
                }
                return QStringLiteral(" (") + names.join(QStringLiteral(" / ")) + QLatin1Char(')');
            }
        }
        return {};
    }
    static QQuickItem* itemAt(QQuickItem* item, const QRect& extents)
    {
        const QList<QQuickItem*> children = item->childItems();
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            if (!(*child)->isVisible())
                continue;
            if (QQuickItem* found = itemAt(*child, extents))
                return found;
        }
        return item->mapRectToScene(item->boundingRect()).toAlignedRect() == extents ? item : nullptr;
    }

    // Signed in, the settings window shown; null when it does not show.
    std::unique_ptr<QuickWindowHost> signedInSettings()
    {
        waitUntilReady();
        if (signIn().isEmpty())
            return nullptr;
        std::unique_ptr<QuickWindowHost> settings = settingsWindow();
        EXPECT_TRUE(settings->root()) << settings->error.toStdString();
        if (!settings->root() || !QTest::qWaitForWindowExposed(&settings->window, 10000))
            return nullptr;
        return settings;
    }

    // The open alert titled `title` is named by it, carries `message` as its description (Orca
    // says both as it opens), and has the keyboard on `defaultButton`.
    void expectAlertSaid(const char* title, const char* message, const char* defaultButton)
    {
        SCOPED_TRACE(title);
        std::optional<QList<AccessibleNode>> nodes;
        const auto named = [&](const char* name, const char* role) {
            return nodeNamed(*nodes, QString::fromUtf8(name), QString::fromLatin1(role));
        };
        ASSERT_TRUE(QTest::qWaitFor([&] {
            nodes = walkOwnAccessibleTree(bus->address());
            return nodes && named(title, "dialog");
        }, 10000)) << "no dialog is named by the title";
        EXPECT_EQ(named(title, "dialog")->description, QString::fromUtf8(message));
        const AccessibleNode* button = named(defaultButton, "push button");
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->has(AccessibleNode::focused)) << "the keyboard is not on " << defaultButton;
    }

    static AccessibilityBus* bus;
};

AccessibilityBus* AccessibleNamesTest::bus = nullptr;

TEST_F(AccessibleNamesTest, SignInAndOnboarding)
{
    waitUntilReady();
    ASSERT_TRUE(shows(Screen::SignIn));
    ASSERT_NO_FATAL_FAILURE(expectNamed("the email step", {"Email", "Continue"}, {{"Welcome back", "heading"}}));

    auto* login = host->findObject<LoginView>(QStringLiteral("loginViewModel"));
    ASSERT_TRUE(login);
    login->setEmail(QStringLiteral("ada@example.org"));
    login->sendCode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return login->showOTPInput() && !login->isLoading(); }, 10000));
    ASSERT_NO_FATAL_FAILURE(expectNamed("the code step", {"Verification code", "Verify", "Use a different email"}));
    // 20 s on, the hint comes as a notification that names its button, said as it shows.
    clock->advance(LoginView::slowEmailHintDelayMs);
    const QList<AccessibleNode> slow =
        expectNamed("the slow-mail hint", {"Send a new code"}, {{"Emails can take a few minutes to arrive.", "notification"}});
    const AccessibleNode* hint =
        nodeNamed(slow, QStringLiteral("Emails can take a few minutes to arrive."), QStringLiteral("notification"));
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->description, "Send a new code");

    // A wrong code: the error is there as a notification, which Orca speaks as it shows.
    login->setOtpCode(QStringLiteral("000000"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return login->hasError() && !login->isLoading(); }, 10000));
    ASSERT_NO_FATAL_FAILURE(
        expectNamed("a wrong code", {}, {{"Invalid verification code", "notification"}, {"Welcome back", "heading"}}));

    ASSERT_FALSE(signIn().isEmpty());
    ASSERT_TRUE(shows(Screen::Onboarding));
    auto* onboarding = host->findObject<OnboardingViewModel>(QStringLiteral("onboardingViewModel"));
    ASSERT_TRUE(onboarding);
    const struct {
        QStringList names;
        QMap<QString, QString> roles;
    } pages[] = {
        {{"Continue"}, {{"Welcome to Kelvora", "heading"}}},
        {{"Email", "Continue"}, {}},
        {{"Enable Accessibility", "Open Settings", "Back"}, {}},
        {{"Back", "Skip practice", "Press Right Ctrl to start, speak, then Right Ctrl again to stop:"},
         {{"Try it out", "heading"}}},
        {{"What data do we access?", "Skip", "Get Started"}, {}},
    };
    for (int step = 0; step < 5; ++step) {
        onboarding->setCurrentStep(step);
        ASSERT_NO_FATAL_FAILURE(
            expectNamed(QStringLiteral("onboarding page %1").arg(step + 1), pages[step].names, pages[step].roles));
    }

    // The data-access sheet: its sections are a named stop, under the sheet's heading.
    auto* sheetHost = host->root()->findChild<SheetHost*>(QStringLiteral("securityInfoSheetHost"));
    ASSERT_TRUE(sheetHost);
    ASSERT_TRUE(host->click(QStringLiteral("securityInfoButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheetHost->window() && sheetHost->window()->isExposed(); }, 10000));
    // The link lies below the sections' fold: what is scrolled out of sight is not said to show.
    revealInList(QuickWindowHost::find(sheetHost->window()->contentItem(), QStringLiteral("privacyPolicyButton")));
    const QList<AccessibleNode> sheet = expectNamed("the data-access sheet", {"Close", "Read our Privacy Policy", "Got it"},
                                                    {{"How Browser Access Works", "heading"}});
    // The sheet is a dialog that carries its sections' text, which a screen reader reads as
    // the keyboard moves in.
    const AccessibleNode* dialog = nodeNamed(sheet, QStringLiteral("How Browser Access Works"), QStringLiteral("dialog"));
    ASSERT_TRUE(dialog) << qPrintable(namesOf(sheet));
    for (const char* said : {"What does this permission do? When you press Super+E over your browser",
                             "What data do we access? Only the URL of your active tab",
                             "How do I revoke access? No setting grants this access"})
        EXPECT_TRUE(dialog->description.contains(QString::fromUtf8(said))) << said << " not in " << qPrintable(dialog->description);
    sheetHost->setPresented(false);
}

// Each page of the signed-in window with rows in its lists, the sidebar and the toolbar beside
// it, and what opens over it: the player bar, the notifications popover, the account menu.
TEST_F(AccessibleNamesTest, MainWindowPages)
{
    ASSERT_NO_FATAL_FAILURE(toMainLayout());
    DictationHistoryItem dictation;
    dictation.id = QUuid::createUuid();
    dictation.polishedText = dictation.rawTranscript = QStringLiteral("A dictated sentence");
    dictation.createdAt = clock->now().addSecs(-60);
    history->addItem(dictation);
    history->addItem(DictationHistoryItem::failed(QUuid::createUuid(), clock->now().addSecs(-30),
                                                  QStringLiteral("dictation_1.m4a"), QStringLiteral("Server error: 500")));
    ASSERT_TRUE(finish(api->saveTextContent("A read text.", "A read", "text", std::nullopt)).succeeded());
    store->reset();
    store->loadInitialData();
    ASSERT_NO_FATAL_FAILURE(settleStore());
    clock->runPending();

    using Tab = MainView::SidebarTab;
    const struct {
        Tab page;
        QStringList names;
    } pages[] = {
        {Tab::Home, {"Home", "Dictation", "Saved", "Library", "Digests", "Podcasts", "Notifications", "Profile",
                     "View all", "A dictated sentence", "A read"}},
        {Tab::Dictation, {"History", "Vocabulary", "A dictated sentence", "Transcription failed",
                          "Retry, Transcription failed, Just now", "Delete, A dictated sentence, 1 minute ago"}},
        {Tab::Saved, {"A read"}},
        {Tab::Library, {"Search", "Add URL", "Refresh", "Account", "A read"}},
        {Tab::Digests, {}},
        {Tab::Podcasts, {}},
    };
    for (const auto& page : pages) {
        model->setCurrentView(page.page);
        const QList<AccessibleNode> nodes = expectNamed(rawValue(page.page), page.names);
        // The sidebar's pages are tabs, the shown one selected.
        QStringList tabs;
        for (const AccessibleNode& node : nodes) {
            if (node.role == QLatin1String("page tab") && node.has(AccessibleNode::selected))
                tabs.append(node.name);
        }
        EXPECT_EQ(tabs, QStringList{rawValue(page.page)}) << "selected tabs on " << qPrintable(rawValue(page.page));
    }

    // Home's greeting and section titles are headings, its other texts read as texts.
    model->setCurrentView(Tab::Home);
    const QString greeting = find("greeting")->property("text").toString();
    QStringList headings;
    for (const AccessibleNode& node : expectNamed("the home texts", {"What would you like to do?"})) {
        if (node.role == QLatin1String("heading"))
            headings.append(node.name);
    }
    EXPECT_EQ(headings, (QStringList{greeting, "Recent Dictations", "Recent Reads"}));

    // The preview's text is read, not only its buttons.
    auto* layout = find("appLayout")->property("layoutModel").value<AppLayout*>();
    ASSERT_TRUE(layout);
    ContentItem read;
    read.id = QStringLiteral("c-9");
    read.title = QStringLiteral("Reading slowly");
    read.cleanText = QStringLiteral("Some words to read.");
    read.aiSummary = QStringLiteral("A short summary.");
    layout->showPreview(QVariant::fromValue(read));
    // The sheet is named by the item's title, which a screen reader says as the keyboard moves in.
    ASSERT_NO_FATAL_FAILURE(expectNamed("the preview", {"Summary", "A short summary.", "Preview",
                                                         "Some words to read.", "Read in Calm Mode", "Listen"},
                                        {{"Reading slowly", "dialog"}}));
    layout->closePreview();

    model->setCurrentView(Tab::Dictation);
    ASSERT_TRUE(host->click(QStringLiteral("subTab_Vocabulary")));
    ASSERT_NO_FATAL_FAILURE(expectNamed("the vocabulary", {"Add a new word or phrase...", "Add"}));

    model->setCurrentView(Tab::Library);
    ASSERT_TRUE(host->click(QStringLiteral("accountButton")));
    ASSERT_NO_FATAL_FAILURE(expectNamed("the account menu", {"Logout"}));
    QTest::keyClick(&host->window, Qt::Key_Escape);

    layout->setShowNotifications(true);
    const QList<AccessibleNode> popover = expectNamed(
        "the notifications popover", {"Notifications", "You have no notifications", "Celebrate zero notifications"});
    // The keyboard lands on the button as the popover opens: it says the message too.
    const auto celebrate = std::find_if(popover.begin(), popover.end(), [](const AccessibleNode& node) {
        return node.name == QLatin1String("Celebrate zero notifications");
    });
    ASSERT_NE(celebrate, popover.end());
    EXPECT_EQ(celebrate->description, "You have no notifications");
    layout->setShowNotifications(false);

    tts.speak(QStringLiteral("Some text to read."));
    clock->runPending();
    ASSERT_NO_FATAL_FAILURE(expectNamed("the player bar", {"Pause", "Close"}));
}

// The program's own window: the titles of its menu bar are menus, named without the "&" that
// marks their access key.
TEST_F(AccessibleNamesTest, MenuBarTitles)
{
    QTemporaryDir home;
    RunningInstance program(offlineAccessibleEnvironment(home));
    ASSERT_TRUE(program.start());
    const auto menus = [](const QList<AccessibleNode>& nodes) {
        QStringList found;
        for (const AccessibleNode& node : nodes) {
            if (node.role == QLatin1String("menu") || node.role == QLatin1String("popup menu"))
                found.append(node.name);
        }
        return found;
    };
    std::optional<QList<AccessibleNode>> nodes;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        nodes = walkAccessibleTree(bus->address(), program.process.processId());
        return nodes && menus(*nodes).size() >= 2;
    }, 20000)) << (nodes ? "" : "the program is not on the accessibility bus") << qPrintable(namesOf(nodes.value_or(QList<AccessibleNode>())));
    EXPECT_EQ(menus(*nodes), (QStringList{"Kelvora", "Edit"}));
    const QRegularExpression accessKey(QStringLiteral("&\\S"));
    for (const AccessibleNode& node : *nodes)
        EXPECT_FALSE(accessKey.match(node.name).hasMatch()) << qPrintable(node.where()) << " \"" << qPrintable(node.name) << '"';
}

// Every tab of the settings window, and the sheets its rows open.
TEST_F(AccessibleNamesTest, SettingsTabsAndSheets)
{
    const std::unique_ptr<QuickWindowHost> settings = signedInSettings();
    ASSERT_TRUE(settings);

    const struct {
        const char* tab;
        QStringList names;
    } tabs[] = {
        {"General", {"General", "System", "Close", "Change Microphone"}},
        {"System", {"Dark", "Light", "Preview voice " + VoiceOption::allVoices().constFirst().name, "Speed",
                    "Advanced voice settings"}},
        {"Data & Privacy", {"Delete All Dictation History", "Privacy Policy"}},
        {"Your account", {"Sign Out"}},
        {"Support", {"support@kelvora.ai"}},
    };
    for (const auto& tab : tabs) {
        ASSERT_TRUE(settings->click(QStringLiteral("tabRow_") + tab.tab));
        ASSERT_NO_FATAL_FAILURE(expectNamed(tab.tab, tab.names));
    }

    ASSERT_TRUE(settings->click(QStringLiteral("tabRow_General")));
    const UserModes loud({QStringLiteral("Loud mode")});
    const struct {
        const char* sheet;
        QStringList names;
        // An item scrolled into view first, as a user scrolls down to what lies below the fold.
        QString shown = {};
    } sheets[] = {
        // Buttons that look alike say what they are for.
        {"shortcutsSheet", {"Add shortcut for Hands-free mode", "Add shortcut for Push to talk"}},
        {"shortcutsSheet", {"Add shortcut for Command Mode", "Add shortcut for Paste last transcript"}, "resetButton"},
        // The row buttons name their mode: the keyboard is on the last one, so they show.
        {"modesSheet", {"Create new mode", "Edit Loud mode", "Delete Loud mode"}},
        {"microphoneSheet", {"Close"}},
        {"languageSheet", {"Auto-detect"}},
    };
    for (const auto& sheet : sheets) {
        QQuickWindow* window = openSheet(&settings->window, QString::fromLatin1(sheet.sheet));
        ASSERT_TRUE(window) << sheet.sheet;
        if (!sheet.shown.isEmpty())
            revealInList(QuickWindowHost::find(window->contentItem(), sheet.shown));
        if (QQuickItem* list = QuickWindowHost::find(window->contentItem(), QStringLiteral("modesList"))) {
            list->setProperty("currentIndex", list->property("count").toInt() - 1);
            list->forceActiveFocus(Qt::TabFocusReason);
        }
        ASSERT_NO_FATAL_FAILURE(expectNamed(sheet.sheet, sheet.names));
        ASSERT_TRUE(closeSheet(&settings->window, QString::fromLatin1(sheet.sheet)));
    }
    // The shortcut editor's recording area says what it holds and, as its description, the
    // status line: whether it records.
    QQuickWindow* shortcuts = openSheet(&settings->window, QStringLiteral("shortcutsSheet"));
    ASSERT_TRUE(shortcuts);
    ASSERT_TRUE(openSheet(shortcuts, QStringLiteral("shortcutEditorSheet")));
    const std::optional<QList<AccessibleNode>> nodes = walkOwnAccessibleTree(bus->address());
    ASSERT_TRUE(nodes);
    const auto area = std::find_if(nodes->begin(), nodes->end(), [](const AccessibleNode& node) {
        return node.name == QLatin1String("Click here, then press your shortcut");
    });
    ASSERT_NE(area, nodes->end()) << "the recording area is not in the tree";
    EXPECT_EQ(area->role, "push button");
    EXPECT_EQ(area->description, "Click to record");
    // The editor is a dialog named by the action it binds, which says what the action does and
    // the keys' limit as the keyboard moves in; its texts are there to read.
    const QList<AccessibleNode> editor = expectNamed(
        "the shortcut editor", {},
        {{"Push to talk", "dialog"}, {"Add Shortcut", "heading"}, {"Hold to record, release to transcribe", "paragraph"},
         {"Maximum 3 keys", "paragraph"}});
    const AccessibleNode* editorDialog = nodeNamed(editor, QStringLiteral("Push to talk"), QStringLiteral("dialog"));
    ASSERT_TRUE(editorDialog);
    EXPECT_EQ(editorDialog->description, "Hold to record, release to transcribe. Maximum 3 keys");
    ASSERT_TRUE(closeSheet(shortcuts, QStringLiteral("shortcutEditorSheet")));
    // What the sheet says beside its buttons is there to read: its sections' titles, the
    // permission card and the note on Right Ctrl.
    const QString paragraph = QStringLiteral("paragraph");
    ASSERT_NO_FATAL_FAILURE(expectNamed(
        "the shortcuts' texts", {},
        {{"Keyboard shortcuts", "heading"}, {"Hands-free mode", "heading"}, {"Push to talk", "heading"},
         {"Accessibility", paragraph}, {"Required for Right Ctrl shortcuts and reading text", paragraph},
         {"If Right Ctrl switches the layout or types accents:", paragraph}}));
    revealInList(QuickWindowHost::find(shortcuts->contentItem(), QStringLiteral("readOnlyRow_2")));
    // Each fixed hotkey reads as it shows: its name, what it does, then its keys.
    QStringList lastSection;
    for (const AccessibleNode& node :
         expectNamed("the shortcuts' last section", {}, {{"Reading & Actions", "heading"}})) {
        if (node.name == QLatin1String("Reading & Actions") || (!lastSection.isEmpty() && node.role == paragraph))
            lastSection.append(node.name);
    }
    EXPECT_EQ(lastSection.join(" | ").toStdString(),
              "Reading & Actions | Instant Read | Read selected text aloud | Super | Shift | E | Universal Menu | "
              "Open context-aware action menu | Super | E | Pause / Resume | Toggle audio playback | Super | Shift | Space");
    ASSERT_TRUE(closeSheet(&settings->window, QStringLiteral("shortcutsSheet")));

    ASSERT_TRUE(settings->click(QStringLiteral("tabRow_System")));
    QQuickWindow* voices = openSheet(&settings->window, QStringLiteral("voiceSheet"));
    ASSERT_TRUE(voices);
    ASSERT_NO_FATAL_FAILURE(expectNamed("voiceSheet", {"Close"}));
    // Each voice's preview button says whose it is.
    for (const VoiceOption& voice : VoiceOption::allVoices()) {
        revealInList(QuickWindowHost::find(voices->contentItem(), QStringLiteral("voiceOption_") + voice.id));
        ASSERT_NO_FATAL_FAILURE(expectNamed(voice.name, {QStringLiteral("Preview voice ") + voice.name}));
    }
    ASSERT_TRUE(closeSheet(&settings->window, QStringLiteral("voiceSheet")));
}

// Each settings page says its title and its sections' titles as headings, and what it shows as
// text: who is signed in, the active mode, the microphone, the version and the last check, the
// transcripts kept. A "Change" names the setting it changes and, as its description, the value.
TEST_F(AccessibleNamesTest, SettingsPagesSayTheirTitlesAndValues)
{
    waitUntilReady();
    ASSERT_FALSE(signIn(QStringLiteral("grace@example.org")).isEmpty());
    FeedUpdater updater(network, backend.baseUrl().resolved(QUrl(QStringLiteral("/updates/feed.json"))),
                        QVersionNumber(2, 0));
    UpdateService updates(updater, [] { return false; });
    updates.didNotFindUpdate({QStringLiteral("No update"), QStringLiteral("test"), 1});
    clock->runPending();
    ASSERT_TRUE(updates.lastCheckDate().has_value());
    const std::unique_ptr<QuickWindowHost> settings = settingsWindow(&updates);
    ASSERT_TRUE(settings->root()) << settings->error.toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings->window, 10000));
    const auto shown = [&](const char* name) { return settings->find(QString::fromLatin1(name))->property("text").toString(); };
    const QString heading = QStringLiteral("heading");
    const QString paragraph = QStringLiteral("paragraph");

    const QList<AccessibleNode> general =
        expectNamed("General", {}, {{"Settings", heading}, {"General", heading}, {"Default active", paragraph},
                                    {"Built-in Microphone", paragraph}, {"Microphone", paragraph}});
    const struct {
        const char* row;
        const char* button;
    } rows[] = {{"shortcutsRow", "Change Keyboard shortcuts"}, {"modesRow", "Change Modes"},
                {"microphoneRow", "Change Microphone"}, {"languageRow", "Change Language"}};
    for (const auto& row : rows) {
        const QString value = settings->find(QString::fromLatin1(row.row))->property("subtitle").toString();
        const auto button = std::find_if(general.begin(), general.end(), [&](const AccessibleNode& node) {
            return node.role == QLatin1String("push button") && node.name == QLatin1String(row.button);
        });
        ASSERT_NE(button, general.end()) << "no button is named " << row.button;
        EXPECT_EQ(button->description, value) << row.button;
    }

    // What stands beside a page's one button, in no name, is said with the button as Tab reaches it.
    const auto describedAs = [](const QList<AccessibleNode>& nodes, const char* button, const QString& shown) {
        const auto found = std::find_if(nodes.begin(), nodes.end(), [&](const AccessibleNode& node) {
            return node.role == QLatin1String("push button") && node.name == QLatin1String(button);
        });
        ASSERT_NE(found, nodes.end()) << "no button is named " << button;
        EXPECT_EQ(found->description, shown) << button;
    };
    ASSERT_TRUE(settings->click(QStringLiteral("tabRow_Your account")));
    describedAs(expectNamed("Your account", {}, {{"Your account", heading}, {"Profile", heading}, {"Session", heading},
                                                 {"grace@example.org", paragraph}}),
                "Sign Out", "grace@example.org");

    ASSERT_TRUE(settings->click(QStringLiteral("tabRow_Support")));
    describedAs(expectNamed("Support", {}, {{"Support", heading}, {"About", heading}, {"Kelvora", paragraph},
                                            {shown("versionLine"), paragraph}, {"Up to date", paragraph},
                                            {"Get in Touch", heading}}),
                "Check for Updates", "Kelvora, " + shown("versionLine") + ", Up to date");

    ASSERT_TRUE(settings->click(QStringLiteral("tabRow_Data & Privacy")));
    describedAs(expectNamed("Data & Privacy", {}, {{"Data & Privacy", heading}, {"Privacy Mode", heading},
                                                   {"Privacy Mode On", paragraph}, {"Dictation History", heading},
                                                   {shown("countLine"), paragraph}}),
                "Delete All Dictation History", shown("countLine"));

    ASSERT_TRUE(settings->click(QStringLiteral("tabRow_System")));
    const QList<AccessibleNode> system = expectNamed("System", {}, {{"Appearance", heading}, {"Text-to-Speech", heading},
                                                                    {"Sound", heading}, {"1.0x", paragraph}});
    const auto voice = std::find_if(system.begin(), system.end(), [](const AccessibleNode& node) {
        return node.role == QLatin1String("push button") && node.name == QLatin1String("Change voice");
    });
    ASSERT_NE(voice, system.end()) << "no button is named Change voice";
    EXPECT_EQ(voice->description, shown("voiceName"));
}

// The rows of a chooser and the theme's segments are radio buttons, the chosen one said checked
// from the moment it shows, not only once chosen again; the segments are a group named by the
// text shown beside them.
TEST_F(AccessibleNamesTest, ChosenRowsAreSaidChosen)
{
    const std::unique_ptr<QuickWindowHost> settings = signedInSettings();
    ASSERT_TRUE(settings);
    const UserModes loud({QStringLiteral("Loud mode")});

    const struct {
        const char* tab;
        QStringList sheets;
        QString chosen;
        QStringList others;
        QString group;
    } choosers[] = {
        {"General", {"microphoneSheet"}, "Built-in mic (recommended)", {}, {}},
        {"General", {"modesSheet"}, "Default", {"Loud mode"}, {}},
        {"General", {"shortcutsSheet", "aiProviderSheet"}, "ChatGPT", {"Claude", "Perplexity"}, {}},
        {"System", {"voiceSheet"}, VoiceOption::allVoices().constFirst().name, {VoiceOption::allVoices().at(1).name}, {}},
        {"System", {}, "System", {"Dark", "Light"}, "Theme"},
    };
    for (const auto& chooser : choosers) {
        SCOPED_TRACE(chooser.chosen.toStdString());
        ASSERT_TRUE(settings->click(QStringLiteral("tabRow_") + chooser.tab));
        QList<QQuickWindow*> windows{&settings->window};
        for (const QString& sheet : chooser.sheets) {
            windows.append(openSheet(windows.last(), sheet));
            ASSERT_TRUE(windows.last()) << qPrintable(sheet);
        }
        const QList<AccessibleNode> nodes = expectNamed(chooser.chosen, {chooser.chosen});
        const auto radio = [&](const QString& name) { return nodeNamed(nodes, name, QStringLiteral("radio button")); };
        const AccessibleNode* chosen = radio(chooser.chosen);
        ASSERT_TRUE(chosen) << "no radio button is named so in\n" << qPrintable(namesOf(nodes));
        EXPECT_TRUE(chosen->has(AccessibleNode::checked)) << "the chosen row is not said to be checked";
        for (const QString& other : chooser.others) {
            const AccessibleNode* node = radio(other);
            ASSERT_TRUE(node) << "no radio button is named " << qPrintable(other);
            EXPECT_FALSE(node->has(AccessibleNode::checked)) << qPrintable(other) << " is said to be checked";
        }
        if (!chooser.group.isEmpty())
            EXPECT_TRUE(chosen->ancestors.constLast().endsWith('"' + chooser.group + '"')) << qPrintable(chosen->where());
        for (qsizetype i = chooser.sheets.size() - 1; i >= 0; --i)
            ASSERT_TRUE(closeSheet(windows[i], chooser.sheets[i]));
    }
}

// The sheets that make a digest and an episode say their choices as a screen reader user meets
// them: each style a radio button, the chosen one checked; each piece of content a check box,
// checked once an assistive tool has chosen it; their fields and buttons named.
TEST_F(AccessibleNamesTest, CreateSheetsSayTheirChoicesAndWhatIsChosen)
{
    ASSERT_NO_FATAL_FAILURE(toMainLayout());
    ASSERT_TRUE(finish(api->saveTextContent("Tides rise twice a day.", "Tides", "text", std::nullopt)).succeeded());
    store->reset();
    store->loadInitialData();
    ASSERT_NO_FATAL_FAILURE(settleStore());
    const auto open = [&](MainView::SidebarTab page, const QString& sheet) {
        model->setCurrentView(page);
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheetHost(host->root(), sheet); }, 10000)) << qPrintable(sheet);
        return openSheet(host->root(), sheet);
    };

    ASSERT_TRUE(open(MainView::SidebarTab::Digests, QStringLiteral("createDigestSheetHost")));
    const QList<AccessibleNode> digest = expectNamed("Create Digest", {"Close", "Digest Name", "All", "Cancel", "Create Digest"});
    for (const char* style : {"Quick Briefing", "Summary", "Full Read"}) {
        const AccessibleNode* option = nodeNamed(digest, QString::fromLatin1(style), QStringLiteral("radio button"));
        ASSERT_TRUE(option) << style << " is no radio button in\n" << qPrintable(namesOf(digest));
        EXPECT_EQ(option->has(AccessibleNode::checked), QLatin1String(style) == QLatin1String("Summary")) << style;
    }
    ASSERT_TRUE(closeSheet(host->root(), QStringLiteral("createDigestSheetHost")));

    QQuickWindow* episode = open(MainView::SidebarTab::Podcasts, QStringLiteral("createEpisodeSheetHost"));
    ASSERT_TRUE(episode);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QuickWindowHost::find(episode->contentItem(), "contentRow_0"); }, 10000));
    const QList<AccessibleNode> offered = expectNamed("Create Episode", {"Cancel", "Create", "Episode Title"});
    const AccessibleNode* row = nodeNamed(offered, QStringLiteral("Tides"), QStringLiteral("check box"));
    ASSERT_TRUE(row) << "the content is no check box in\n" << qPrintable(namesOf(offered));
    EXPECT_FALSE(row->has(AccessibleNode::checked));
    // Chosen as an assistive tool chooses it, by the row's own action.
    ASSERT_TRUE(doFirstAction(bus->address(), *row));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const std::optional<QList<AccessibleNode>> nodes = walkOwnAccessibleTree(bus->address());
        const AccessibleNode* chosen = nodes ? nodeNamed(*nodes, QStringLiteral("Tides"), QStringLiteral("check box")) : nullptr;
        return chosen && chosen->has(AccessibleNode::checked);
    }, 10000)) << "the chosen row is not said to be checked";
    ASSERT_TRUE(closeSheet(host->root(), QStringLiteral("createEpisodeSheetHost")));
}

// The permission card reads as it shows, in its order: its title as a heading, the three rows
// and the privacy note as texts, then its two buttons.
TEST_F(AccessibleNamesTest, PermissionCardSaysWhatItShows)
{
    MessageBoxAlertPresenter alerts{Theme::shared()};
    PermissionExplainerController explainer(applicationQmlEngine(), Scheduler::shared(), alerts,
                                            [](const QString&) { return QFuture<ContextProbe::Answer>(); }, nullptr);
    const auto dismiss = qScopeGuard([&] { explainer.dismiss(); });
    explainer.show(QStringLiteral("Firefox"));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        clock->runPending();
        return explainer.panel() && explainer.panel()->quickWindow()->isExposed();
    }, 10000));
    const QStringList card{"Connect to Firefox", "Listen to articles instantly", "Open clean reading view",
                           "Save pages to your library", "We only read the current page URL - your browsing stays private",
                           "Not Now", "Continue"};
    const QString paragraph = QStringLiteral("paragraph");
    const QList<AccessibleNode> nodes = expectNamed(
        "the permission card", card,
        {{card[0], "heading"}, {card[1], paragraph}, {card[2], paragraph}, {card[3], paragraph}, {card[4], paragraph}});
    // From the title on: the window behind has a "Continue" of its own.
    QStringList order;
    for (const AccessibleNode& node : nodes) {
        if (node.name == card[0] || (!order.isEmpty() && card.contains(node.name)))
            order.append(node.name);
    }
    EXPECT_EQ(order.join(" | ").toStdString(), card.join(" | ").toStdString());
}

// Lists read in the order they are drawn, and only what they show: a read added to Home's
// Recent Reads is read first as it is drawn first (its row was made last), and the Library's
// rows below what its list shows are not said to show.
TEST_F(AccessibleNamesTest, ListsReadAsDrawn)
{
    ASSERT_NO_FATAL_FAILURE(toMainLayout());
    for (int i = 1; i <= 24; ++i) {
        ASSERT_TRUE(finish(api->saveTextContent(QStringLiteral("A study of health, part %1.").arg(i),
                                                QStringLiteral("Read %1").arg(i), "text", std::nullopt))
                        .succeeded());
    }
    store->reset();
    store->loadInitialData();
    ASSERT_NO_FATAL_FAILURE(settleStore());
    clock->runPending();

    using Tab = MainView::SidebarTab;
    model->setCurrentView(Tab::Home);
    const auto recentReads = [&] {
        QList<AccessibleNode> rows;
        for (const AccessibleNode& node : expectNamed("Recent Reads", {"Recent Reads"})) {
            if (node.role == QLatin1String("list item") && node.ancestors.constLast() == QLatin1String("list \"Recent Reads\""))
                rows.append(node);
        }
        return rows;
    };
    const auto namesOfRows = [](const QList<AccessibleNode>& rows) {
        QStringList names;
        for (const AccessibleNode& row : rows)
            names.append(row.name);
        return names;
    };
    const QStringList before = namesOfRows(recentReads());
    ASSERT_EQ(before.size(), 3);
    const auto added = finish(api->saveTextContent("A study of health, once more.", "Read 25", "text", std::nullopt));
    ASSERT_TRUE(added.succeeded());
    store->addContent(*added.value);
    QQuickItem* newest = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        newest = find("readRow0");
        return newest && newest->property("read").value<QObject*>()->property("title") == QLatin1String("Read 25");
    }, 10000));
    QList<AccessibleNode> rows = recentReads();
    const QStringList read = namesOfRows(rows);
    std::stable_sort(rows.begin(), rows.end(), [](const AccessibleNode& a, const AccessibleNode& b) {
        return a.extents.y() < b.extents.y();
    });
    EXPECT_EQ(namesOfRows(rows), (QStringList{"Read 25", before[0], before[1]}));
    EXPECT_EQ(read, namesOfRows(rows));

    model->setCurrentView(Tab::Library);
    QQuickItem* list = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (list = find("libraryList")) && list->property("count").toInt() >= 20; }, 10000));
    // Halfway down: the rows kept above the list's top edge lie under the page's header, inside
    // the window, but cannot be seen.
    QMetaObject::invokeMethod(list, "showRowAt", Q_ARG(QVariant, 0.5));
    ASSERT_GT(list->property("contentY").toDouble(), list->height());
    const QRect shown = list->mapRectToScene(QRectF(0, 0, list->width(), list->height())).toAlignedRect();
    QStringList libraryRows;
    // "All" twice, both chosen: the type filter's segment and the first tag chip.
    int allChosen = 0;
    for (const AccessibleNode& node : expectNamed("the library", {"All", "Health"})) {
        if (node.name == QLatin1String("All") && node.role == QLatin1String("radio button"))
            allChosen += node.has(AccessibleNode::checked) ? 1 : 0;
        if (node.role != QLatin1String("list item") || !node.name.startsWith(QLatin1String("Read ")))
            continue;
        libraryRows.append(node.name);
        EXPECT_TRUE(node.extents.intersects(shown)) << "said to show outside the list: " << qPrintable(node.where());
    }
    EXPECT_FALSE(libraryRows.isEmpty());
    EXPECT_EQ(allChosen, 2);
}

// The Library's rows as a screen reader walks them after searches and scrolling: each row drawn
// in the list once, top to bottom, and nothing of a row the list keeps out of sight (built
// ahead of the scrolling, or pooled from an earlier search for reuse, where it still holds its
// old item at its old place).
TEST_F(AccessibleNamesTest, LibraryRowsAreReadOnceEachAsDrawnAfterSearches)
{
    ASSERT_NO_FATAL_FAILURE(toMainLayout());
    for (int i = 1; i <= 30; ++i) {
        ASSERT_TRUE(finish(api->saveTextContent(QStringLiteral("Notes on tides, part %1.").arg(i),
                                                QStringLiteral("Tides %1").arg(i), "text", std::nullopt))
                        .succeeded());
    }
    store->reset();
    store->loadInitialData();
    ASSERT_NO_FATAL_FAILURE(settleStore());
    model->setCurrentView(MainView::SidebarTab::Library);
    QQuickItem* list = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (list = find("libraryList")) && list->property("count").toInt() >= 20; }, 10000));
    QObject* library = nullptr;
    for (QQuickItem* page = list; page && !library; page = page->parentItem())
        library = page->findChild<QObject*>(QStringLiteral("libraryViewModel"), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(library);

    // The titles of the rows the list draws, top to bottom, from its model.
    const auto drawnTitles = [&] {
        QStringList titles;
        const double top = list->property("contentY").toDouble();
        for (double y = top; y < top + list->height(); ) {
            int index = -1;
            QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, 1.0), Q_ARG(qreal, y));
            if (index < 0)
                break;
            QQuickItem* row = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
            if (!row)
                break;
            titles.append(row->property("title").toString());
            y = row->y() + row->height() + 0.5;
        }
        return titles;
    };
    const auto walkedRows = [&] {
        QList<AccessibleNode> rows;
        for (const AccessibleNode& node : walkOwnAccessibleTree(bus->address()).value_or(QList<AccessibleNode>())) {
            if (node.role == QLatin1String("list item") && node.name.startsWith(QLatin1String("Tides ")))
                rows.append(node);
        }
        return rows;
    };
    const auto search = [&](const QString& text) {
        library->setProperty("searchText", text);
        clock->advance(LibraryView::searchDebounceMs);
    };
    const struct {
        const char* step;
        std::function<void()> act;
    } steps[] = {
        {"the list as it opens", [] {}},
        {"halfway down", [&] { QMetaObject::invokeMethod(list, "showRowAt", Q_ARG(QVariant, 0.5)); }},
        {"a search for \"Tides 2\"", [&] { search(QStringLiteral("Tides 2")); }},
        {"the search cleared", [&] { search(QString()); }},
        {"a search for \"Tides 1\"", [&] { search(QStringLiteral("Tides 1")); }},
        {"at the bottom", [&] { QMetaObject::invokeMethod(list, "showRowAt", Q_ARG(QVariant, 1.0)); }},
        {"the search cleared at the top", [&] {
             search(QString());
             QMetaObject::invokeMethod(list, "showRowAt", Q_ARG(QVariant, 0.0));
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        step.act();
        QStringList drawn;
        QStringList walked;
        QList<AccessibleNode> rows;
        // The list lays its rows out on the next frame.
        QTest::qWaitFor([&] {
            drawn = drawnTitles();
            rows = walkedRows();
            walked.clear();
            for (const AccessibleNode& row : rows)
                walked.append(row.name);
            return !drawn.isEmpty() && walked == drawn;
        }, 5000);
        EXPECT_FALSE(drawn.isEmpty());
        EXPECT_EQ(walked.join(" | ").toStdString(), drawn.join(" | ").toStdString());
        for (qsizetype i = 1; i < rows.size(); ++i)
            EXPECT_LT(rows[i - 1].extents.y(), rows[i].extents.y()) << qPrintable(rows[i].where());
    }
}

// Buttons repeated on every row or sheet name what they act on.
TEST_F(AccessibleNamesTest, RowButtonsNameTheirItem)
{
    ASSERT_NO_FATAL_FAILURE(toMainLayout());
    DigestService& digests = DigestService::shared();
    const auto removeDigests = qScopeGuard([&] {
        for (const Digest& digest : QList<Digest>(digests.digests()))
            digests.deleteDigest(digest);
    });
    storeDigests(digests, {{"tides", QDateTime::currentDateTime()}, {"birds", QDateTime::currentDateTime().addSecs(-60)}});
    model->setCurrentView(MainView::SidebarTab::Digests);
    ASSERT_NO_FATAL_FAILURE(expectNamed("the digests", {"Play Digest tides", "Play Digest birds"}));

    // A dictation's buttons, by the start of its text and its age: two rows of the same words
    // are told apart by the age, and a long text is cut at a word.
    const QString longText = QStringLiteral("The tides rise twice a day, pulled by the moon, and fall again as the earth turns.");
    for (const auto& [text, minutes] : {std::pair{QStringLiteral("Call the harbour"), 2}, {QStringLiteral("Call the harbour"), 90},
                                        {longText, 5}}) {
        DictationHistoryItem dictation;
        dictation.id = QUuid::createUuid();
        dictation.polishedText = dictation.rawTranscript = text;
        dictation.createdAt = clock->now().addSecs(-60 * minutes);
        history->addItem(dictation);
    }
    clock->runPending();
    model->setCurrentView(MainView::SidebarTab::Dictation);
    ASSERT_NO_FATAL_FAILURE(expectNamed("the dictations", {"Copy, Call the harbour, 2 minutes ago",
                                                           "Storage location, Call the harbour, 1 hour ago",
                                                           "Delete, Call the harbour, 1 hour ago",
                                                           "Copy, The tides rise twice a day, pulled by the moon, and fall…, 5 minutes ago"}));

    QQuickWindow* sheet = openEpisodeSheet();
    ASSERT_TRUE(sheet);
    ASSERT_NO_FATAL_FAILURE(expectNamed("the episode sheet", {"Close", "Delete episode"}));
    // Its alert says what the settings' alerts say.
    QObject* confirm = sheet->findChild<QObject*>(QStringLiteral("deleteConfirm"));
    ASSERT_TRUE(confirm);
    QMetaObject::invokeMethod(confirm, "open");
    ASSERT_NO_FATAL_FAILURE(expectAlertSaid("Delete Episode?", "This will also delete any generated podcasts.", "Cancel"));
}

// An alert is named by its title, carries its message as its description (Orca says both as it
// opens), and opens with the keyboard on its default button: Cancel where the other choice
// deletes.
TEST_F(AccessibleNamesTest, AlertsSayTitleMessageAndDefaultButton)
{
    const std::unique_ptr<QuickWindowHost> settings = signedInSettings();
    ASSERT_TRUE(settings);
    ASSERT_TRUE(settings->click(QStringLiteral("tabRow_Data & Privacy")));
    const struct {
        const char* opener;
        const char* title;
        const char* message;
        const char* defaultButton;
    } alerts[] = {
        {"deleteHistoryButton", "Delete All Dictation History?",
         "This will permanently delete all your dictation transcripts and audio recordings from this device. This "
         "cannot be undone.",
         "Cancel"},
        {"privacySwitch", "Enable Cross-Device Sync?",
         "Your dictation history will sync across all your devices.\n\nWe never train on your data or sell it - your "
         "data is always yours.\n\nYour existing local dictations will be uploaded.",
         "Enable Sync"},
    };
    for (const auto& alert : alerts) {
        ASSERT_TRUE(settings->click(QString::fromLatin1(alert.opener)));
        ASSERT_NO_FATAL_FAILURE(expectAlertSaid(alert.title, alert.message, alert.defaultButton));
        ASSERT_TRUE(settings->click(QStringLiteral("alertButton_Cancel")));
    }
}

// The focus reader's window, built on this test's settings and read-aloud service.
class ReaderUnderTest {
public:
    explicit ReaderUnderTest(AppSettings& settings, InstantTTSService& tts)
        : notes(notesDir.path()), windows(settings, tts, notes), reader(windows, keys, settings, clock)
    {
    }
    ~ReaderUnderTest()
    {
        reader.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Its view once its window shows.
    FocusReaderView* shown() const
    {
        FocusReaderView* view = nullptr;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->objectName() == QLatin1String("focusReaderWindow"))
                view = window->findChild<FocusReaderView*>();
        }
        if (!view || !QTest::qWaitForWindowExposed(static_cast<QWindow*>(view->parent()), 10000))
            return nullptr;
        // Its fades start with its first frame on screen.
        if (!QTest::qWaitFor([view] { return view->hasShownFrame(); }, 10000))
            return nullptr;
        return view;
    }
    static QQuickItem* item(FocusReaderView* view, const QString& name)
    {
        return QuickWindowHost::find(static_cast<QQuickWindow*>(view->parent())->contentItem(), name);
    }

    QTemporaryDir notesDir;
    NotesService notes;
    QuickReaderWindows windows;
    FakeKeyEventMonitor keys;
    VirtualScheduler clock;
    FocusReaderController reader;
};

// A screen reader speaks a notification as it comes into sight: nothing comes into sight as a
// notification without words, which Orca says as a bare "notification.", and nothing is said to
// come into sight as it goes (Orca, which knew it as a notification, said the same). A settings
// page replacing another, the shortcut editor closing on its error, the reading settings closing
// after a change was said.
TEST_F(AccessibleNamesTest, NothingComesIntoSightWordlessOrAsItGoes)
{
    const std::unique_ptr<QuickWindowHost> settings = signedInSettings();
    ASSERT_TRUE(settings);
    AccessibilityEvents events(bus->address());
    ASSERT_TRUE(events.isListening());
    const std::optional<QList<AccessibleNode>> tree = walkOwnAccessibleTree(bus->address());
    ASSERT_TRUE(tree && !tree->isEmpty());
    const QString program = tree->constFirst().service;
    // What comes before the step looked at, whose events are left out.
    const auto before = [&] { ASSERT_TRUE(events.catchUpWith(program)); events.clear(); };
    QQuickWindow* shortcuts = nullptr;
    std::optional<ReaderUnderTest> reader;
    const struct {
        const char* road;
        std::function<void()> act;
    } roads[] = {
        {"Data & Privacy replaces Support", [&] {
             ASSERT_TRUE(settings->click(QStringLiteral("tabRow_Support")));
             before();
             ASSERT_TRUE(settings->click(QStringLiteral("tabRow_Data & Privacy")));
         }},
        {"the shortcut editor closes on its error", [&] {
             ASSERT_TRUE(settings->click(QStringLiteral("tabRow_General")));
             ASSERT_TRUE(shortcuts = openSheet(&settings->window, QStringLiteral("shortcutsSheet")));
             QQuickWindow* editor = openSheet(shortcuts, QStringLiteral("shortcutEditorSheet"));
             ASSERT_TRUE(editor);
             QObject* model = sheetModel(editor, QStringLiteral("shortcutEditorSheetContent"));
             ASSERT_TRUE(model);
             ASSERT_FALSE(QMetaObject::invokeMethod(model, "confirm") && model->property("errorMessage").toString().isEmpty());
             before();
             ASSERT_TRUE(clickItem(QuickWindowHost::find(editor->contentItem(), QStringLiteral("cancelButton"))));
             ASSERT_TRUE(QTest::qWaitFor([&] { return !sheetHost(shortcuts, QStringLiteral("shortcutEditorSheet"))->window(); }, 10000));
         }},
        {"the reading settings close", [&] {
             reader.emplace(local.settings, tts);
             reader->reader.show(QStringLiteral("Notes"), QStringLiteral("A calm page."), QString(), QStringLiteral("c1"));
             FocusReaderView* view = reader->shown();
             ASSERT_TRUE(view);
             view->setShowSettings(true);
             QQuickItem* smaller = nullptr;
             ASSERT_TRUE(QTest::qWaitFor([&] { return (smaller = ReaderUnderTest::item(view, QStringLiteral("fontSizeMinus"))); }, 10000));
             ASSERT_TRUE(clickItem(smaller));
             ASSERT_TRUE(QTest::qWaitFor([&] { return ReaderUnderTest::item(view, QStringLiteral("settingSaid"))->isVisible(); }, 10000));
             before();
             view->setShowSettings(false);
             ASSERT_TRUE(QTest::qWaitFor([&] { return !ReaderUnderTest::item(view, QStringLiteral("settingsHost")); }, 10000));
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        ASSERT_NO_FATAL_FAILURE(road.act());
        ASSERT_TRUE(events.catchUpWith(program));
        const QStringList shown = events.shown();
        EXPECT_FALSE(shown.contains(QStringLiteral("notification \"\""))) << qPrintable(shown.join('\n'));
        EXPECT_TRUE(shown.filter(QStringLiteral("(gone)")).isEmpty()) << qPrintable(shown.join('\n'));
    }
}

// The focus reader: its toolbar and theme dots, then the notes panel and the reading settings
// over the text, then the AI actions menu.
TEST_F(AccessibleNamesTest, ReaderAndItsPanels)
{
    ReaderUnderTest open(local.settings, tts);
    open.reader.show(QStringLiteral("Notes on Calm Reading"), QStringLiteral("A calm page.\n\nA second paragraph."),
                     QStringLiteral("https://journal.example.net/notes"), QStringLiteral("c1"));
    FocusReaderView* view = open.shown();
    ASSERT_TRUE(view);
    ASSERT_NO_FATAL_FAILURE(expectNamed("the reader", {"Listen", "Add Note", "AI Actions", "Notes", "Reading Settings",
                                                       "Dark theme"}));

    view->setShowNotes(true);
    view->setShowSettings(true);
    ASSERT_NO_FATAL_FAILURE(expectNamed("the reader's panels", {"Close Notes", "Smaller Text", "Larger Text", "Font",
                                                                "Line Spacing", "Content Width", "Sepia theme"}));
    view->setShowSettings(false);
    view->setShowAIActions(true);
    ASSERT_NO_FATAL_FAILURE(
        expectNamed("the AI actions menu", {"Open in ChatGPT", "Open in Claude", "Copy for AI", "Summarize"}));
    view->setShowAIActions(false);
    view->setShowAddNote(true);
    ASSERT_NO_FATAL_FAILURE(expectNamed("the Add Note card", {"Close", "Note", "Cancel", "Save Note"}));
}

// The reader's article is read as text: the document, named by the title, holds the title, the
// source link and each paragraph in order, headings as headings, each with its words; the
// document's own text runs through all of them, a line each, for a screen reader's say-all.
TEST_F(AccessibleNamesTest, ReaderArticleIsText)
{
    ReaderUnderTest open(local.settings, tts);
    open.reader.show(QStringLiteral("Notes on Calm Reading"),
                     QStringLiteral("A calm page to read slowly.\n\nWhy It Helps\n\nThe eyes rest between the lines."),
                     QStringLiteral("https://journal.example.net/notes"), QStringLiteral("c1"));
    FocusReaderView* view = open.shown();
    ASSERT_TRUE(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReaderUnderTest::item(view, QStringLiteral("paragraph_2")); }, 10000));
    const QList<AccessibleNode> nodes = expectNamed("the article", {});

    QStringList article;
    const AccessibleNode* document = nullptr;
    for (const AccessibleNode& node : nodes) {
        if (node.role == QLatin1String("document"))
            document = &node;
        else if (document && node.ancestors.join('/').contains(QStringLiteral("document")))
            article.append(node.role + QStringLiteral(": ") + (node.text.isEmpty() ? node.name : node.text));
    }
    ASSERT_TRUE(document) << "no document in\n" << qPrintable(namesOf(nodes));
    EXPECT_EQ(document->name, "Notes on Calm Reading");
    EXPECT_TRUE(document->has(AccessibleNode::focused));
    EXPECT_EQ(document->text, "Notes on Calm Reading\nA calm page to read slowly.\nWhy It Helps\nThe eyes rest between the lines.");
    EXPECT_EQ(article, (QStringList{"heading: Notes on Calm Reading", "link: journal.example.net",
                                    "paragraph: A calm page to read slowly.", "heading: Why It Helps",
                                    "paragraph: The eyes rest between the lines."}));
}

// While the text cannot be fetched, the tree holds what the error screen shows (the message and
// how to close) and nothing of the reading layout hidden under it; the keys are on the screen
// itself, named by its message, so that a screen reader says it as the screen comes.
TEST_F(AccessibleNamesTest, ReaderErrorScreen)
{
    ReaderUnderTest open(local.settings, tts);
    const FocusReaderController::LoadId load =
        open.reader.showLoading(QStringLiteral("https://journal.example.net/notes"), QStringLiteral("Loading article..."));
    FocusReaderView* view = open.shown();
    ASSERT_TRUE(view);
    ASSERT_NO_FATAL_FAILURE(expectNamed("the loading screen", {"Loading article...", "Press ESC to close"}));
    open.reader.showError(QStringLiteral("The page could not be read."), load);
    clock->advance(1000);
    ASSERT_EQ(view->screen(), FocusReaderView::Screen::Error);
    const QList<AccessibleNode> nodes =
        expectNamed("the error screen", {"The page could not be read.", "Press ESC to close"});
    QStringList focused;
    for (const AccessibleNode& node : nodes) {
        if (node.ancestors.value(0) != QLatin1String("frame \"Kelvora\""))
            continue;
        EXPECT_FALSE(isControlRole(node.role) || node.role == QLatin1String("document"))
            << "shown on the error screen: " << qPrintable(node.where()) << " \"" << qPrintable(node.name) << '"';
        if (node.has(AccessibleNode::focused) && node.role != QLatin1String("frame"))
            focused.append(node.name);
    }
    EXPECT_EQ(focused, QStringList{"The page could not be read."});
}

} // namespace
