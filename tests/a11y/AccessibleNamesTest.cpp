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
#include <gtest/gtest.h>

#include "platform/linux/QuickReaderWindows.h"
#include "reader/FocusReaderController.h"
#include "reader/FocusReaderView.h"
#include "services/NotesService.h"
#include "support/AccessibilityBus.h"
#include "support/AccessibleTree.h"
#include "support/FakeKeyEventMonitor.h"
#include "support/MainViewFixture.h"
#include "support/OpenSheet.h"
#include "support/QuickWindowHost.h"
#include "support/RunningInstance.h"
#include "support/UserModes.h"
#include "support/VirtualScheduler.h"
#include "views/AppLayout.h"
#include "views/LoginView.h"
#include "views/SheetHost.h"

namespace {

class AccessibleNamesTest : public MainViewFixture {
protected:
    static void SetUpTestSuite() { bus = &AccessibilityBus::forThisProgram(); }
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        ASSERT_FALSE(bus->address().isEmpty()) << "the accessibility bus did not start";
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
    ASSERT_NO_FATAL_FAILURE(expectNamed("the data-access sheet", {"Close", "Read our Privacy Policy", "Got it"},
                                        {{"How Browser Access Works", "heading"}}));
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
        {Tab::Dictation, {"History", "Vocabulary", "A dictated sentence"}},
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
    ASSERT_NO_FATAL_FAILURE(expectNamed("the preview", {"Reading slowly", "Summary", "A short summary.", "Preview",
                                                         "Some words to read.", "Read in Calm Mode", "Listen"}));
    layout->closePreview();

    model->setCurrentView(Tab::Dictation);
    ASSERT_TRUE(host->click(QStringLiteral("subTab_Vocabulary")));
    ASSERT_NO_FATAL_FAILURE(expectNamed("the vocabulary", {"Add a new word or phrase...", "Add"}));

    model->setCurrentView(Tab::Library);
    ASSERT_TRUE(host->click(QStringLiteral("accountButton")));
    ASSERT_NO_FATAL_FAILURE(expectNamed("the account menu", {"Logout"}));
    QTest::keyClick(&host->window, Qt::Key_Escape);

    layout->setShowNotifications(true);
    ASSERT_NO_FATAL_FAILURE(expectNamed("the notifications popover", {"Notifications", "You have no notifications",
                                                                      "Celebrate zero notifications"}));
    layout->setShowNotifications(false);

    tts.speak(QStringLiteral("Some text to read."));
    clock->runPending();
    ASSERT_NO_FATAL_FAILURE(expectNamed("the player bar", {"Pause", "Close"}));
}

QString namesOf(const QList<AccessibleNode>& nodes)
{
    QStringList lines;
    for (const AccessibleNode& node : nodes)
        lines.append(node.where() + QStringLiteral(" \"") + node.name + QLatin1Char('"'));
    return lines.join(QLatin1Char('\n'));
}

// The program's own window: the titles of its menu bar are menus, named without the "&" that
// marks their access key.
TEST_F(AccessibleNamesTest, MenuBarTitles)
{
    QTemporaryDir home;
    QProcessEnvironment environment;
    for (const char* folder : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        environment.insert(folder, home.filePath(folder));
    // Nothing leaves the machine: no service answers there.
    for (const char* service : {"KELVORA_API_URL", "KELVORA_AUTH_URL", "KELVORA_ANALYTICS_URL"})
        environment.insert(service, "http://127.0.0.1:9");
    // Its accessibility on, as a screen reader running on the desktop turns it on.
    environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    RunningInstance program(environment);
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
    waitUntilReady();
    ASSERT_FALSE(signIn().isEmpty());
    const std::unique_ptr<QuickWindowHost> settings = settingsWindow();
    ASSERT_TRUE(settings->root()) << settings->error.toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings->window, 10000));

    const struct {
        const char* tab;
        QStringList names;
    } tabs[] = {
        {"General", {"General", "System", "Close", "Change"}},
        {"System", {"Dark", "Light", "Preview voice", "Speed", "Advanced voice settings"}},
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
    } sheets[] = {
        {"shortcutsSheet", {"Add shortcut"}},
        // The row buttons name their mode: the keyboard is on the last one, so they show.
        {"modesSheet", {"Create new mode", "Edit Loud mode", "Delete Loud mode"}},
        {"microphoneSheet", {"Close"}},
        {"languageSheet", {"Auto-detect"}},
    };
    for (const auto& sheet : sheets) {
        QQuickWindow* window = openSheet(&settings->window, QString::fromLatin1(sheet.sheet));
        ASSERT_TRUE(window) << sheet.sheet;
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
    ASSERT_TRUE(closeSheet(shortcuts, QStringLiteral("shortcutEditorSheet")));
    ASSERT_TRUE(closeSheet(&settings->window, QStringLiteral("shortcutsSheet")));

    ASSERT_TRUE(settings->click(QStringLiteral("tabRow_System")));
    ASSERT_TRUE(openSheet(&settings->window, QStringLiteral("voiceSheet")));
    ASSERT_NO_FATAL_FAILURE(expectNamed("voiceSheet", {"Close"}));
    ASSERT_TRUE(closeSheet(&settings->window, QStringLiteral("voiceSheet")));
}

// An alert is named by its title, carries its message as its description (Orca says both as it
// opens), and opens with the keyboard on its default button: Cancel where the other choice
// deletes.
TEST_F(AccessibleNamesTest, AlertsSayTitleMessageAndDefaultButton)
{
    waitUntilReady();
    ASSERT_FALSE(signIn().isEmpty());
    const std::unique_ptr<QuickWindowHost> settings = settingsWindow();
    ASSERT_TRUE(settings->root()) << settings->error.toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings->window, 10000));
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
        SCOPED_TRACE(alert.title);
        ASSERT_TRUE(settings->click(QString::fromLatin1(alert.opener)));
        std::optional<QList<AccessibleNode>> nodes;
        const auto named = [&](const char* name, const char* role) {
            return std::find_if(nodes->begin(), nodes->end(), [&](const AccessibleNode& node) {
                return node.name == QLatin1String(name) && node.role == QLatin1String(role);
            });
        };
        ASSERT_TRUE(QTest::qWaitFor([&] {
            nodes = walkOwnAccessibleTree(bus->address());
            return nodes && named(alert.title, "dialog") != nodes->end();
        }, 10000)) << "no dialog is named by the title";
        EXPECT_EQ(named(alert.title, "dialog")->description, QString::fromUtf8(alert.message));
        const auto button = named(alert.defaultButton, "push button");
        ASSERT_NE(button, nodes->end());
        EXPECT_TRUE(button->has(AccessibleNode::focused)) << "the keyboard is not on " << alert.defaultButton;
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

// While the text cannot be fetched, the tree holds what the error screen shows (the message,
// said as it appears, and how to close) and nothing of the reading layout hidden under it.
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
    const QList<AccessibleNode> nodes = expectNamed("the error screen", {"Press ESC to close"},
                                                    {{"The page could not be read.", "notification"}});
    for (const AccessibleNode& node : nodes) {
        if (node.ancestors.value(0) != QLatin1String("frame \"Kelvora\""))
            continue;
        EXPECT_FALSE(isControlRole(node.role) || node.role == QLatin1String("document"))
            << "shown on the error screen: " << qPrintable(node.where()) << " \"" << qPrintable(node.name) << '"';
        EXPECT_FALSE(node.has(AccessibleNode::focused) && node.role != QLatin1String("frame"))
            << "focused on the error screen: " << qPrintable(node.where());
    }
}

} // namespace
