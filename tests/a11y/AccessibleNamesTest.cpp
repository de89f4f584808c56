// What a screen reader finds on each screen: the program's windows read over the desktop's
// accessibility bus (AT-SPI, as Orca reads them), where every control a person acts on must say
// what it is and what it does.
#include <QGuiApplication>
#include <QQuickWindow>
#include <QQuickItem>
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
#include "support/VirtualScheduler.h"
#include "views/AppLayout.h"
#include "views/LoginView.h"

namespace {

class AccessibleNamesTest : public MainViewFixture {
protected:
    static void SetUpTestSuite() { bus = new AccessibilityBus; }
    static void TearDownTestSuite()
    {
        delete bus;
        bus = nullptr;
    }
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        ASSERT_FALSE(bus->address().isEmpty()) << "the accessibility bus did not start";
        ASSERT_NO_FATAL_FAILURE(MainViewFixture::SetUp());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host->window, 10000));
    }

    // Every control shown in the program's windows has a name; the names of `expected` are among
    // them, which also shows that the walk reached the screen.
    void expectNamed(const QString& screen, const QStringList& expected)
    {
        SCOPED_TRACE(screen.toStdString());
        const std::optional<QList<AccessibleNode>> nodes = walkOwnAccessibleTree(bus->address());
        ASSERT_TRUE(nodes) << "the accessibility registry does not list this program";
        QStringList unnamed;
        QStringList roleless;
        QSet<QString> names;
        for (const AccessibleNode& node : *nodes) {
            names.insert(node.name);
            if (isControlRole(node.role) && node.name.trimmed().isEmpty())
                unnamed.append(node.where() + itemAt(node.extents));
            if (node.role == QLatin1String("unknown") && !node.name.isEmpty())
                roleless.append(node.where() + QStringLiteral(" \"") + node.name + QLatin1Char('"'));
        }
        EXPECT_TRUE(unnamed.isEmpty()) << "controls without a name:\n" << unnamed.join('\n').toStdString();
        EXPECT_TRUE(roleless.isEmpty()) << "named objects without a role:\n" << roleless.join('\n').toStdString();
        for (const QString& name : expected)
            EXPECT_TRUE(names.contains(name)) << "nothing is named \"" << name.toStdString() << '"';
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
    ASSERT_NO_FATAL_FAILURE(expectNamed("the email step", {"Email", "Continue"}));

    auto* login = host->findObject<LoginView>(QStringLiteral("loginViewModel"));
    ASSERT_TRUE(login);
    login->setEmail(QStringLiteral("ada@example.org"));
    login->sendCode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return login->showOTPInput() && !login->isLoading(); }, 10000));
    ASSERT_NO_FATAL_FAILURE(expectNamed("the code step", {"Verification code", "Verify", "Use a different email"}));

    ASSERT_FALSE(signIn().isEmpty());
    ASSERT_TRUE(shows(Screen::Onboarding));
    auto* onboarding = host->findObject<OnboardingViewModel>(QStringLiteral("onboardingViewModel"));
    ASSERT_TRUE(onboarding);
    const QStringList pages[] = {{"Continue"},
                                 {"Email", "Continue"},
                                 {"Enable Accessibility", "Open Settings", "Back"},
                                 {"Back", "Skip practice"},
                                 {"What data do we access?", "Skip", "Get Started"}};
    for (int step = 0; step < 5; ++step) {
        onboarding->setCurrentStep(step);
        ASSERT_NO_FATAL_FAILURE(expectNamed(QStringLiteral("onboarding page %1").arg(step + 1), pages[step]));
    }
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
        ASSERT_NO_FATAL_FAILURE(expectNamed(rawValue(page.page), page.names));
    }

    model->setCurrentView(Tab::Dictation);
    ASSERT_TRUE(host->click(QStringLiteral("subTab_Vocabulary")));
    ASSERT_NO_FATAL_FAILURE(expectNamed("the vocabulary", {"Add a new word or phrase...", "Add"}));

    model->setCurrentView(Tab::Library);
    ASSERT_TRUE(host->click(QStringLiteral("accountButton")));
    ASSERT_NO_FATAL_FAILURE(expectNamed("the account menu", {"Logout"}));
    QTest::keyClick(&host->window, Qt::Key_Escape);

    auto* layout = find("appLayout")->property("layoutModel").value<AppLayout*>();
    ASSERT_TRUE(layout);
    layout->setShowNotifications(true);
    ASSERT_NO_FATAL_FAILURE(expectNamed("the notifications popover", {"Celebrate zero notifications"}));
    layout->setShowNotifications(false);

    tts.speak(QStringLiteral("Some text to read."));
    clock->runPending();
    ASSERT_NO_FATAL_FAILURE(expectNamed("the player bar", {"Pause", "Close"}));
}

// Every tab of the settings window, and the sheets its rows open.
TEST_F(AccessibleNamesTest, SettingsTabsAndSheets)
{
    waitUntilReady();
    ASSERT_FALSE(signIn().isEmpty());
    QuickWindowHost settings(QStringLiteral("views/settings/SettingsView.qml"),
                             QVariantMap{{"auth", QVariant::fromValue(auth.get())},
                                         {"settings", QVariant::fromValue(&local.settings)}},
                             QSize(800, 600));
    ASSERT_TRUE(settings.root()) << settings.error.toStdString();
    settings.root()->setHeight(600);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings.window, 10000));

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
        ASSERT_TRUE(settings.click(QStringLiteral("tabRow_") + tab.tab));
        ASSERT_NO_FATAL_FAILURE(expectNamed(tab.tab, tab.names));
    }

    ASSERT_TRUE(settings.click(QStringLiteral("tabRow_General")));
    const struct {
        const char* sheet;
        QStringList names;
    } sheets[] = {
        {"shortcutsSheet", {"Add shortcut"}},
        {"modesSheet", {"Create new mode"}},
        {"microphoneSheet", {"Close"}},
        {"languageSheet", {"Auto-detect"}},
    };
    for (const auto& sheet : sheets) {
        QQuickWindow* window = openSheet(&settings.window, QString::fromLatin1(sheet.sheet));
        ASSERT_TRUE(window) << sheet.sheet;
        ASSERT_NO_FATAL_FAILURE(expectNamed(sheet.sheet, sheet.names));
        ASSERT_TRUE(closeSheet(&settings.window, QString::fromLatin1(sheet.sheet)));
    }
    // The shortcut editor's recording area says what it holds and, as its description, the
    // status line: whether it records.
    QQuickWindow* shortcuts = openSheet(&settings.window, QStringLiteral("shortcutsSheet"));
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
    ASSERT_TRUE(closeSheet(&settings.window, QStringLiteral("shortcutsSheet")));

    ASSERT_TRUE(settings.click(QStringLiteral("tabRow_System")));
    ASSERT_TRUE(openSheet(&settings.window, QStringLiteral("voiceSheet")));
    ASSERT_NO_FATAL_FAILURE(expectNamed("voiceSheet", {"Close"}));
    ASSERT_TRUE(closeSheet(&settings.window, QStringLiteral("voiceSheet")));
}

// The focus reader: its toolbar and theme dots, then the notes panel and the reading settings
// over the text, then the AI actions menu.
TEST_F(AccessibleNamesTest, ReaderAndItsPanels)
{
    QTemporaryDir notesDir;
    NotesService notes(notesDir.path());
    QuickReaderWindows windows(local.settings, tts, notes);
    FakeKeyEventMonitor keys;
    VirtualScheduler clock;
    FocusReaderController reader(windows, keys, local.settings, clock);
    reader.show(QStringLiteral("Notes on Calm Reading"), QStringLiteral("A calm page.\n\nA second paragraph."),
                QStringLiteral("https://journal.example.net/notes"), QStringLiteral("c1"));
    const auto closeReader = qScopeGuard([&] {
        reader.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    FocusReaderView* view = nullptr;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QLatin1String("focusReaderWindow"))
            view = window->findChild<FocusReaderView*>();
    }
    ASSERT_TRUE(view);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(static_cast<QWindow*>(view->parent()), 10000));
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
}

} // namespace
