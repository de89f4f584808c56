#include <QGuiApplication>
#include <QQuickItem>
#include <QUuid>
#include <gtest/gtest.h>

#include "platform/XTestInjector.h"

#include "support/FocusRings.h"
#include "support/MainViewFixture.h"
#include "support/OpenSheet.h"
#include "support/PixelCase.h"
#include "support/ScreenCapture.h"
#include "support/RevealInList.h"
#include "support/ShownPopup.h"
#include "views/LoginView.h"

namespace {

using Appearance = ScreenCapture::Appearance;
using Check = PixelCase::Check;

// Body text must reach the contrast that guidelines ask of it; a surface must differ from what
// lies below it by more than the 3 levels a user cannot see; a disabled control must look dimmed.
constexpr double bodyText = 4.5;
constexpr double apart = 8;
constexpr double dimmed = 24;
// A control's face stands on its appearance's side of middle grey.
constexpr double ofItsAppearance = 0;

// The main window's controls measured on its pixels in both appearances; every case that falls
// short is reported with what it measured.
class MainWindowPixelsX11Test : public MainViewFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        MainViewFixture::SetUp();
    }
    // The item of `window` named `name`; "shownPopup" is the tool tip or menu that shows, which
    // has no name.
    static QQuickItem* item(QQuickWindow& window, const QString& name)
    {
        return name == QLatin1String("shownPopup") ? shownPopup(window) : QuickWindowHost::find(window.contentItem(), name);
    }
    QQuickItem* item(const QString& name) { return item(host->window, name); }

    void expectCases(const char* scene, const std::vector<PixelCase>& cases) { expectCases(host->window, scene, cases); }
    void expectCases(QQuickWindow& window, const char* scene, const std::vector<PixelCase>& cases)
    {
        for (Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            ScreenCapture::setAppearance(appearance);
            const QImage shot = ScreenCapture::grabWindow(window);
            ASSERT_FALSE(shot.isNull()) << scene;
            // Kept beside the test, to see what a failing case measured.
            ScreenCapture::keep(shot, QStringLiteral("pixels-%1-%2").arg(QString::fromLatin1(scene).replace(", ", "-").replace(' ', '-'),
                                                                        QLatin1String(ScreenCapture::nameOf(appearance))));
            for (const PixelCase& check : cases) {
                const auto measured = measure(shot, check, appearance == Appearance::Dark,
                                              [&](const QString& name) { return item(window, name); });
                const std::string where = std::string(scene) + ", " + ScreenCapture::nameOf(appearance) + ", " + check.control
                                          + ", " + nameOf(check.check);
                if (!measured) {
                    ADD_FAILURE() << where << ": not shown whole in its window";
                    continue;
                }
                EXPECT_GE(measured->value, check.minimum) << where << ": " << qPrintable(measured->describe());
            }
        }
    }
    // The control named `name` drawn disabled and then enabled, as nothing else changes.
    void expectDimmedWhenDisabled(const char* scene, const char* name)
    {
        QQuickItem* control = item(QString::fromLatin1(name));
        ASSERT_TRUE(control) << name;
        for (Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            ScreenCapture::setAppearance(appearance);
            control->setEnabled(false);
            const QImage disabled = ScreenCapture::grabWindow(host->window);
            control->setEnabled(true);
            const QImage enabled = ScreenCapture::grabWindow(host->window);
            const PixelMeasurement measured = dimming(disabled, enabled, PixelMeasure::sceneRect(control));
            EXPECT_GE(measured.value, dimmed) << scene << ", " << ScreenCapture::nameOf(appearance) << ", " << name
                                              << " disabled against enabled: " << qPrintable(measured.describe());
        }
    }
};

TEST_F(MainWindowPixelsX11Test, SignInCardAndItsButtons)
{
    waitUntilReady();
    ASSERT_TRUE(shows(Screen::SignIn));
    auto* login = host->findObject<LoginView>(QStringLiteral("loginViewModel"));
    ASSERT_TRUE(login);
    login->setEmail(QStringLiteral("ada@example.org"));
    expectCases("sign-in, e-mail entered", {{"loginCard", Check::Apart, apart},
                                            {"emailField", Check::Text, bodyText},
                                            {"continueButton", Check::Text, bodyText}});
    expectDimmedWhenDisabled("sign-in", "continueButton");

    login->sendCode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return login->showOTPInput() && !login->isLoading(); }, 10000));
    // Five digits: the sixth would send the code at once.
    login->setOtpCode(QStringLiteral("12345"));
    expectCases("sign-in, code typed", {{"loginCard", Check::Apart, apart}, {"codeField", Check::Text, bodyText}});
    expectDimmedWhenDisabled("sign-in", "verifyButton");
}

TEST_F(MainWindowPixelsX11Test, ContentCardSidebarSegmentsAndMenus)
{
    ASSERT_NO_FATAL_FAILURE(toMainLayout());
    expectCases("home", {{"contentCard", Check::Apart, apart},
                         {"sidebarButtonHome", Check::Apart, apart},
                         {"sidebarButtonHome", Check::Text, bodyText},
                         {"greeting", Check::Text, bodyText, "contentCard"}});

    ASSERT_TRUE(host->click(QStringLiteral("sidebarButtonLibrary")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("filterSegment_All") && item("filterSegment_All")->isVisible(); }, 10000));
    expectCases("library", {{"sidebarButtonLibrary", Check::Apart, apart},
                            {"sidebarButtonLibrary", Check::Text, bodyText},
                            {"filterSegment_All", Check::Text, bodyText},
                            {"filterSegment_All", Check::Apart, apart, "filterPicker"},
                            {"filterSegment_Listened", Check::Text, bodyText}});

    ASSERT_TRUE(hoverForToolTip(item("refreshButton")));
    expectCases("library tool tip", {{"shownPopup", Check::Text, bodyText}, {"shownPopup", Check::Face, ofItsAppearance}});
    QTest::mouseMove(&host->window, QPoint(1, 1));

    QObject* accountMenu = findUnder<QObject>(host->root(), QStringLiteral("accountMenu"));
    ASSERT_TRUE(accountMenu);
    // Opened as a user opens it: a click on the account button drops it below the button.
    ASSERT_TRUE(host->click(QStringLiteral("accountButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return accountMenu->property("opened").toBool(); }, 10000));
    expectCases("account menu", {{"logoutButton", Check::Text, bodyText}, {"shownPopup", Check::Face, ofItsAppearance}});
    QMetaObject::invokeMethod(accountMenu, "close");

    // The error alert, as a failed paste leaves it: its message readable on its card.
    QObject* alert = findUnder<QObject>(host->root(), QStringLiteral("errorAlert"));
    ASSERT_TRUE(alert);
    QMetaObject::invokeMethod(alert, "open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert->property("opened").toBool(); }, 10000));
    item("errorAlertMessage")->setProperty("text", "Nothing to paste: the clipboard holds no text or link.");
    expectCases("error alert", {{"errorAlertMessage", Check::Text, bodyText}});
    QMetaObject::invokeMethod(alert, "close");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alert->property("visible").toBool(); }, 10000));

    ASSERT_TRUE(host->click(QStringLiteral("sidebarButtonDigests")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("createDailyBriefingButton") && item("createDailyBriefingButton")->isVisible(); }, 10000));
    expectDimmedWhenDisabled("digests", "createDailyBriefingButton");
}

// A dozen of today's dictations scrolled with the wheel: the rows and the day's title go out of
// sight at the list's top edge, and the statistics and the tabs above it show as they did.
TEST_F(MainWindowPixelsX11Test, DictationRowsScrollUnderThePagesHeader)
{
    ASSERT_NO_FATAL_FAILURE(toMainLayout());
    for (int i = 0; i < 12; ++i) {
        DictationHistoryItem dictation;
        dictation.id = QUuid::createUuid();
        dictation.rawTranscript = QStringLiteral("Note %1: the tides rise twice a day along this coast").arg(i + 1);
        dictation.polishedText = dictation.rawTranscript;
        dictation.createdAt = clock->now().addSecs(-60 * (12 - i));
        dictation.durationMs = 4000;
        history->addItem(dictation);
    }
    ASSERT_TRUE(host->click(QStringLiteral("sidebarButtonDictation")));
    QQuickItem* list = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        list = item("historyList");
        return list && list->isVisible() && list->property("count").toInt() == 1;
    }, 10000));
    QQuickItem* header = item("statsHeader");
    ASSERT_TRUE(header);
    // Everything of the page above the list: the statistics and the row of tabs.
    const QRect aboveList = header->mapRectToScene(QRectF(0, 0, header->width(), list->mapToItem(header, QPointF(0, 0)).y()))
                                .toAlignedRect();
    const QRect listArea = PixelMeasure::sceneRect(list);
    XTestInjector pointer;
    for (Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        SCOPED_TRACE(ScreenCapture::nameOf(appearance));
        ScreenCapture::setAppearance(appearance);
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        const qreal top = list->property("contentY").toReal();
        const QImage before = ScreenCapture::grabWindow(host->window);
        ASSERT_FALSE(before.isNull());
        const QPoint over = host->window.mapToGlobal(listArea.center());
        pointer.moveTo(over.x(), over.y());
        for (int notch = 0; notch < 20 && !list->property("atYEnd").toBool(); ++notch) {
            pointer.wheelDown();
            pointer.sync();
            (void)QTest::qWaitFor([&] { return list->property("contentY").toReal() > top; }, 2000);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !list->property("moving").toBool(); }, 5000));
        }
        ASSERT_GT(list->property("contentY").toReal() - top, 40) << "the rows scrolled up by the wheel";
        const QImage after = ScreenCapture::grabWindow(host->window);
        ASSERT_FALSE(after.isNull());
        ScreenCapture::keep(after, QStringLiteral("pixels-dictation-scrolled-%1").arg(QLatin1String(ScreenCapture::nameOf(appearance))));
        EXPECT_NE(before.copy(listArea), after.copy(listArea)) << "the list shows other rows";
        int changed = 0;
        for (int y = aboveList.top(); y <= aboveList.bottom(); ++y) {
            for (int x = aboveList.left(); x <= aboveList.right(); ++x)
                changed += before.pixel(x, y) != after.pixel(x, y);
        }
        EXPECT_EQ(changed, 0) << "pixels of the header changed by the scroll, in " << aboveList.width() << "x"
                              << aboveList.height() << " at " << aboveList.x() << "," << aboveList.y();
    }
}

// The episode's sheet is a card that stands apart from the margin around it, in both
// appearances; its flat Close button's blue title reads like body text.
TEST_F(MainWindowPixelsX11Test, EpisodeSheetIsACardApartFromItsMargin)
{
    ASSERT_NO_FATAL_FAILURE(toMainLayout());
    QQuickWindow* detail = openEpisodeSheet();
    ASSERT_TRUE(detail);
    expectCases(*detail, "episode detail", {{"episodeDetailSheet", Check::Apart, apart},
                                            {"sourcesHeading", Check::Text, bodyText},
                                            {"closeButton", Check::Text, bodyText}});
}

// The create sheets of the Digests and Podcasts pages are cards apart from the margin around
// them, every control of theirs, down to the footer's, lies whole on the card, and the keyboard's
// ring shows whole around a choice, a chip and a row.
TEST_F(MainWindowPixelsX11Test, CreateSheetsAreCardsThatHoldTheirControlsAndRings)
{
    ASSERT_NO_FATAL_FAILURE(toMainLayout());
    ASSERT_TRUE(finish(api->saveTextContent("Tides rise twice a day.", "Tides", "text", std::nullopt)).succeeded());
    store->reset();
    store->loadInitialData();
    settleStore();
    struct Sheet {
        MainView::SidebarTab page;
        const char* host;
        const char* sheet;
        std::vector<const char*> controls;
        std::vector<PixelCase> cases;
        std::vector<const char*> ringed;
    };
    const Sheet sheets[] = {
        {MainView::SidebarTab::Digests, "createDigestSheetHost", "createDigestSheet",
         {"closeButton", "digestNameField", "styleOption_2", "chipAll", "itemList", "cancelButton", "createButton"},
         {{"createDigestSheet", Check::Apart, apart},
          {"cancelButton", Check::Text, bodyText},
          {"chipAll", Check::Text, bodyText},
          {"styleOption_1", Check::Text, bodyText}},
         {"styleOption_1", "chipAll"}},
        {MainView::SidebarTab::Podcasts, "createEpisodeSheetHost", "createEpisodeSheet",
         {"cancelButton", "createButton", "titleField", "contentList", "countText", "hintText"},
         {{"createEpisodeSheet", Check::Apart, apart}, {"countText", Check::Text, bodyText}},
         {"cancelButton", "contentRow_0"}},
    };
    for (const Sheet& shown : sheets) {
        model->setCurrentView(shown.page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheetHost(host->root(), QString::fromLatin1(shown.host)); }, 10000)) << shown.host;
        QQuickWindow* window = openSheet(host->root(), QString::fromLatin1(shown.host));
        ASSERT_TRUE(window) << shown.host;
        QQuickItem* card = item(*window, QString::fromLatin1(shown.sheet));
        ASSERT_TRUE(card) << shown.sheet;
        const QRectF cardRect = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        for (const char* name : shown.controls) {
            QQuickItem* control = item(*window, QString::fromLatin1(name));
            ASSERT_TRUE(control && control->isVisible()) << shown.sheet << ", " << name;
            const QRectF at = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
            EXPECT_TRUE(cardRect.contains(at)) << shown.sheet << ", " << name << " lies at " << at.y() << ".." << at.bottom()
                                               << ", the card at " << cardRect.y() << ".." << cardRect.bottom();
        }
        expectCases(*window, shown.sheet, shown.cases);
        for (const char* name : shown.ringed) {
            QQuickItem* control = item(*window, QString::fromLatin1(name));
            ASSERT_TRUE(control) << shown.sheet << ", " << name;
            control->forceActiveFocus(Qt::TabFocusReason);
            ASSERT_TRUE(QTest::qWaitFor([&] { return shownFocusRings(control).size() == 1; }, 10000)) << shown.sheet << ", " << name;
            EXPECT_TRUE(ringShownWhole(shownFocusRings(control).first())) << shown.sheet << ", " << name << "'s ring is cut";
        }
        ASSERT_TRUE(closeSheet(host->root(), QString::fromLatin1(shown.host))) << shown.host;
    }
}

// The settings and the sheets they open: their buttons, switches and segments on dark sheets
// as on light ones.
TEST_F(MainWindowPixelsX11Test, SettingsPagesAndSheets)
{
    ASSERT_NO_FATAL_FAILURE(toMainLayout());
    QQuickWindow* settings = openSheet(host->root(), QStringLiteral("settingsSheet"));
    ASSERT_TRUE(settings);
    const auto tab = [&](const char* title) {
        return clickItem(item(*settings, QStringLiteral("tabRow_") + QString::fromLatin1(title)));
    };
    expectCases(*settings, "settings, General", {{"changeButton", Check::Text, bodyText},
                                                 {"changeButton", Check::Face, ofItsAppearance}});
    ASSERT_TRUE(tab("System"));
    expectCases(*settings, "settings, System", {{"themeSegment_system", Check::Text, bodyText},
                                                {"themeSegment_dark", Check::Text, bodyText},
                                                {"themeSegment_dark", Check::Face, ofItsAppearance},
                                                {"soundEffectsRow", Check::Text, bodyText}});
    ASSERT_TRUE(tab("Your account"));
    expectCases(*settings, "settings, account", {{"signOutButton", Check::Text, bodyText},
                                                 {"signOutButton", Check::Face, ofItsAppearance}});
    ASSERT_TRUE(tab("General"));

    // Each sheet opened from the General page through the sheets that lead to it, measured,
    // and closed the way it came.
    const std::pair<std::vector<const char*>, std::vector<PixelCase>> sheets[] = {
        {{"shortcutsSheet"}, {{"resetButton", Check::Text, bodyText}, {"resetButton", Check::Face, ofItsAppearance}}},
        {{"shortcutsSheet", "shortcutEditorSheet"},
         {{"cancelButton", Check::Text, bodyText}, {"cancelButton", Check::Face, ofItsAppearance}}},
        // Its Create button is disabled until the mode has a name.
        {{"modesSheet", "modeEditorSheet"},
         {{"cancelButton", Check::Text, bodyText}, {"cancelButton", Check::Face, ofItsAppearance}}},
        {{"languageSheet"},
         {{"saveAndCloseButton", Check::Text, bodyText}, {"saveAndCloseButton", Check::Face, ofItsAppearance}}},
    };
    for (const auto& [path, cases] : sheets) {
        std::vector<QQuickWindow*> windows{settings};
        for (const char* name : path) {
            windows.push_back(openSheet(windows.back(), QString::fromLatin1(name)));
            ASSERT_TRUE(windows.back()) << name;
        }
        for (const PixelCase& check : cases)
            revealInList(item(*windows.back(), QString::fromLatin1(check.control)));
        expectCases(*windows.back(), path.back(), cases);
        for (auto name = path.rbegin(); name != path.rend(); ++name) {
            windows.pop_back();
            ASSERT_TRUE(closeSheet(windows.back(), QString::fromLatin1(*name))) << *name;
        }
    }
}

} // namespace
