// The settings screen at the settings window's size on the X server, used with the wheel and
// the pointer through XTest, as a person reaches what lies below the fold.
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "models/AppSettings.h"
#include "platform/XTestInjector.h"
#include "support/FocusRings.h"
#include "support/KeyStrokes.h"
#include "support/OpenSheet.h"
#include "support/QuickWindowHost.h"
#include "support/RingedFocus.h"
#include "support/SignInFixture.h"
#include "support/SupportPage.h"
#include "support/TabWalk.h"
#include "support/WheelScroll.h"
#include "support/X11Screenshot.h"

namespace {

class SettingsWindowX11Test : public SignInFixture {
protected:
    void SetUp() override
    {
        SignInFixture::SetUp();
        waitUntilReady();
        host = std::make_unique<QuickWindowHost>(QStringLiteral("views/settings/SettingsView.qml"),
                                                 QVariantMap{{"auth", QVariant::fromValue(auth.get())},
                                                             {"settings", QVariant::fromValue(&local.settings)}},
                                                 QSize(800, 600));
        ASSERT_TRUE(host->root()) << host->error.toStdString();
        host->root()->setHeight(600);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host->window, 10000));
    }
    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        const QPoint at = host->window.mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        pointer.click(at.x(), at.y());
    }

    // Chooses the page of `tab` as a keyboard user does: Tab to its row, Space.
    void openByKeyboard(const QString& tab)
    {
        host->window.requestActivate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &host->window; }, 10000));
        ASSERT_TRUE(hand.tabTo(host->find(QStringLiteral("tabRow_") + tab)));
        ASSERT_TRUE(hand.press({XK_space}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return host->find(QStringLiteral("settingsTitle"))->property("text") == tab; }, 10000));
    }

    std::unique_ptr<QuickWindowHost> host;
    XTestInjector pointer;
    KeyStrokes hand;
};

// Every page, chosen by keyboard and walked round by Tab: each stop is shown, whole in the
// part of the page the user sees, and ringed; the controls below the fold are among them.
TEST_F(SettingsWindowX11Test, EveryPageIsWalkedByTabWithTheFocusInView)
{
    signIn(QStringLiteral("grace.hopper@example.org"));
    const QList<std::pair<QString, QString>> pages = {{"General", "languageRow"}, {"System", "muteMusicRow"},
                                                      {"Data & Privacy", ""}, {"Your account", ""}, {"Support", ""}};
    for (const auto& [tab, lowest] : pages) {
        SCOPED_TRACE(tab.toStdString());
        ASSERT_NO_FATAL_FAILURE(openByKeyboard(tab));
        const QList<TabWalk::Stop> stops = TabWalk::walk(hand, {.most = 60});
        EXPECT_EQ(TabWalk::faultsOf(stops).toStdString(), "") << qPrintable(TabWalk::labelsOf(stops).join('\n'));
        if (!lowest.isEmpty())
            EXPECT_TRUE(TabWalk::reachesWithin(stops, host->find(lowest))) << "Tab never reaches " << qPrintable(lowest);
    }
}

// The voice sheet opened by Space from the System page: Tab goes round it with the focus seen
// and in view, down to the last voice.
TEST_F(SettingsWindowX11Test, TheVoiceSheetIsWalkedByTabWithTheFocusInView)
{
    ASSERT_NO_FATAL_FAILURE(openByKeyboard(QStringLiteral("System")));
    ASSERT_TRUE(hand.tabTo(host->find(QStringLiteral("changeVoiceButton"))));
    ASSERT_TRUE(hand.press({XK_space}));
    SheetHost* voices = sheetHost(host->root(), QStringLiteral("voiceSheet"));
    ASSERT_TRUE(voices);
    ASSERT_TRUE(QTest::qWaitFor([&] { return voices->window() && sheetSettled(voices->window()); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == voices->window(); }, 10000));
    // It starts on Close, with the ring the keyboard brings.
    QQuickItem* close = QuickWindowHost::find(voices->window()->contentItem(), QStringLiteral("closeButton"));
    ASSERT_TRUE(close);
    EXPECT_TRUE(ringedFocus(close));

    const QList<TabWalk::Stop> stops = TabWalk::walk(hand, {.most = 60});
    EXPECT_EQ(TabWalk::faultsOf(stops).toStdString(), "") << qPrintable(TabWalk::labelsOf(stops).join('\n'));
    EXPECT_EQ(TabWalk::stopsNamed(stops, QStringLiteral("voiceOption_")), 1) << "the voices are one stop";
    EXPECT_EQ(TabWalk::stopsNamed(stops, QStringLiteral("previewButton")), 1) << "with the preview of the voice it is on";

    // Down moves the ring to the next voice, and Space chooses it.
    auto* stop = qobject_cast<QQuickItem*>(QGuiApplication::focusObject());
    for (int i = 0; i < 10 && !(stop && stop->objectName().startsWith("voiceOption_")); ++i) {
        ASSERT_TRUE(hand.press({XK_Tab}));
        stop = qobject_cast<QQuickItem*>(QGuiApplication::focusObject());
    }
    ASSERT_TRUE(stop && stop->objectName().startsWith("voiceOption_"));
    const QImage before = TabWalk::grabFocusWindow();
    ASSERT_TRUE(hand.press({XK_Down}));
    auto* next = qobject_cast<QQuickItem*>(QGuiApplication::focusObject());
    ASSERT_TRUE(next && next != stop && next->objectName().startsWith("voiceOption_"));
    EXPECT_EQ(TabWalk::faultsAt(next, before, {}).join(", ").toStdString(), "");
    ASSERT_TRUE(hand.press({XK_space}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return "voiceOption_" + local.settings.preferredVoiceId() == next->objectName(); }, 5000));

    // Escape gives the keys back to "Change", ringed.
    hand.keys().hold({XK_Escape}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !voices->window(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &host->window; }, 10000));
    QQuickItem* change = host->find(QStringLiteral("changeVoiceButton"));
    EXPECT_TRUE(ringedFocus(change));
}

// The rings of the System page's text buttons stand clear of their words and chevron, in both
// appearances: "Advanced voice settings" and, once it is open, "Reset to defaults".
TEST_F(SettingsWindowX11Test, TextButtonRingsStandClearOfTheirWords)
{
    ASSERT_NO_FATAL_FAILURE(openByKeyboard(QStringLiteral("System")));
    for (const QString name : {"advancedDisclosure", "resetButton"}) {
        SCOPED_TRACE(name.toStdString());
        QQuickItem* button = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (button = host->find(name)) && button->isVisible(); }, 10000));
        ASSERT_TRUE(hand.tabTo(button));
        const QList<QQuickItem*> rings = shownFocusRings(button);
        ASSERT_EQ(rings.size(), 1);
        EXPECT_GE(ringRoom(rings.first()), 3);
        for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
            AppSettings::shared().setThemeMode(mode);
            EXPECT_TRUE(saveX11Screenshot(host->window, "settings-ring-" + name + (mode == ThemeMode::Dark ? "-dark" : "-light")));
        }
        // Space opens the advanced settings, where the reset is.
        if (name == "advancedDisclosure") {
            ASSERT_TRUE(hand.press({XK_space}));
        }
    }
    AppSettings::shared().setThemeMode(ThemeMode::System);
}

// The System page's last row, below the fold, comes whole into view under the wheel and takes
// a click on its switch.
TEST_F(SettingsWindowX11Test, TheSystemPagesLastRowIsReachedAndClickedByHand)
{
    ASSERT_NO_FATAL_FAILURE(click(host->find(QStringLiteral("tabRow_System"))));
    QQuickItem* row = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (row = host->find(QStringLiteral("muteMusicRow"))); }, 10000));
    ASSERT_TRUE(scrollIntoView(pointer, row));
    const QRectF shown = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
    EXPECT_LE(shown.bottom(), host->window.height()) << "the row is cut by the window's edge";

    const bool before = local.settings.muteMusicWhileDictating();
    ASSERT_NO_FATAL_FAILURE(click(row->findChild<QQuickItem*>(QStringLiteral("switch"))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return local.settings.muteMusicWhileDictating() != before; }, 5000));
}

// Tab brings a ring to a tab of the column; a real click on another tab chooses it and leaves no
// ring, neither there nor on the tab that had the keyboard; the next Tab shows one again.
TEST_F(SettingsWindowX11Test, AClickOnATabLeavesNoFocusRingWhileTabShowsOne)
{
    host->window.requestActivate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &host->window; }, 10000));
    QQuickItem* general = host->find(QStringLiteral("tabRow_General"));
    ASSERT_TRUE(general);
    for (int i = 0; i < 10 && !general->hasActiveFocus(); ++i) {
        pointer.hold({XK_Tab}, 120);
        QTest::qWaitFor([&] { return general->hasActiveFocus(); }, 2000);
    }
    ASSERT_TRUE(general->hasActiveFocus());
    EXPECT_EQ(shownFocusRings(general).size(), 1) << "after Tab";

    ASSERT_NO_FATAL_FAILURE(click(host->find(QStringLiteral("tabRow_System"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->find(QStringLiteral("settingsTitle"))->property("text") == "System"; }, 10000));
    EXPECT_TRUE(shownFocusRings(host->root()).isEmpty())
        << "a ring on " << qPrintable(shownFocusRings(host->root()).value(0)->parentItem()->objectName());

    pointer.hold({XK_Tab}, 120);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownFocusRings(host->root()).size() == 1; }, 10000)) << "Tab shows one again";
}

// The privacy switch's alerts open with the keyboard on their default button, which Return or
// keypad Enter press: "Enable Sync" turns privacy mode off, "Keep Server Data" on again.
TEST_F(SettingsWindowX11Test, ReturnOrEnterPressesTheAlertsDefaultButton)
{
    // The page works on the program's own settings.
    AppSettings& settings = AppSettings::shared();
    settings.setPrivacyMode(true);
    openByKeyboard(QStringLiteral("Data & Privacy"));
    QQuickItem* privacySwitch = host->find(QStringLiteral("privacySwitch"));
    const struct {
        const char* alert;
        const char* button;
        xcb_keysym_t key;
        bool privacyMode;
    } cases[] = {
        {"privacyModeOffWarning", "alertButton_Enable Sync", XK_Return, false},
        {"privacyModeOnWarning", "alertButton_Keep Server Data", XK_KP_Enter, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alert);
        QObject* alert = host->root()->findChild<QObject*>(QString::fromLatin1(c.alert));
        ASSERT_TRUE(alert);
        // The switch waits for the last answer's server call.
        ASSERT_TRUE(QTest::qWaitFor([&] { return privacySwitch->isEnabled(); }, 10000));
        ASSERT_TRUE(hand.tabTo(privacySwitch));
        ASSERT_TRUE(hand.press({XK_space}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return alert->property("opened").toBool(); }, 10000));
        QQuickItem* focused = host->window.activeFocusItem();
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->objectName(), c.button);
        ASSERT_TRUE(hand.press({c.key}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !alert->property("visible").toBool(); }, 10000));
        EXPECT_EQ(settings.privacyMode(), c.privacyMode);
    }
}

// The support address is a button: Tab rings it, and Return, keypad Enter and Space each open the
// mail handler once, as a click does.
TEST(SupportMailLinkX11Test, KeysOpenTheMailLikeAClick)
{
    SupportPage support;
    ASSERT_TRUE(support.shown()) << support.host.error.toStdString();
    QuickWindowHost& page = support.host;
    page.window.requestActivate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &page.window; }, 10000));
    QQuickItem* link = page.find(QStringLiteral("supportEmailLink"));
    ASSERT_TRUE(link);
    KeyStrokes hand;
    ASSERT_TRUE(hand.tabTo(link));
    EXPECT_TRUE(ringedFocus(link));

    const QUrl mail(QStringLiteral("mailto:support@kelvora.ai"));
    QList<QUrl> expected;
    for (const xcb_keysym_t key : {XK_Return, XK_KP_Enter, XK_space}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(hand.press({key}, 250));
        expected << mail;
        EXPECT_EQ(support.opener.opened, expected) << "once a press, however long the key is held";
    }
    EXPECT_TRUE(page.window.isVisible());
}

// Every tab at the settings window's size, signed in, in both appearances, kept for a person to
// look at; the System page scrolled to its end.
TEST_F(SettingsWindowX11Test, EveryTabInBothAppearances)
{
    signIn(QStringLiteral("grace.hopper@example.org"));
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        AppSettings::shared().setThemeMode(mode);
        const QString suffix = mode == ThemeMode::Dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        for (const QString tab : {"General", "System", "Data & Privacy", "Your account", "Support"}) {
            ASSERT_NO_FATAL_FAILURE(click(host->find(QStringLiteral("tabRow_") + tab)));
            ASSERT_TRUE(QTest::qWaitFor([&] { return host->find(QStringLiteral("settingsTitle"))->property("text") == tab; }, 10000));
            if (tab == "System")
                ASSERT_TRUE(scrollIntoView(pointer, host->find(QStringLiteral("muteMusicRow"))));
            EXPECT_TRUE(saveX11Screenshot(host->window, "settings-" + QString(tab).replace(' ', '-').remove('&') + suffix));
        }
    }
    AppSettings::shared().setThemeMode(ThemeMode::System);
}

} // namespace
