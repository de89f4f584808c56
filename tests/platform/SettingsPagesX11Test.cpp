#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>
#include <X11/keysym.h>

#include "platform/XTestInjector.h"
#include "services/AudioRecorderService.h"
#include "support/BesideRows.h"
#include "support/ButtonReleaseCounter.h"
#include "support/FlickUp.h"
#include "support/FakeDesktopAccessibility.h"
#include "support/FakeKeyEventMonitor.h"
#include "support/FakePasteboard.h"
#include "support/FakeSyntheticKeyboard.h"
#include "support/KeyStrokes.h"
#include "support/KeyboardBundle.h"
#include "support/PixelMeasure.h"
#include "support/PulseSource.h"
#include "support/QuickWindowHost.h"
#include "support/RingedFocus.h"
#include "support/ScreenCapture.h"
#include "support/SheetSettled.h"
#include "support/TabWalk.h"
#include "support/TemporarySettings.h"
#include "support/WheelScroll.h"
#include "views/SheetHost.h"
#include "theme/Theme.h"
#include "services/InstantTTSService.h"
#include "views/settings/GeneralSettingsView.h"
#include "views/settings/SystemSettingsView.h"

namespace {

using Keyboard = KeyboardBundle<FakeKeyEventMonitor, FakeDesktopAccessibility, FakeSyntheticKeyboard, FakePasteboard>;

QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    return QuickWindowHost::find(item, name);
}

// The General page on the test session's X server, its sheets clicked through XTest as a hand
// clicks; settings in a store of their own, microphones from the test session's sound server.
class SettingsPagesX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        page = std::make_unique<QuickWindowHost>(QStringLiteral("views/settings/GeneralSettingsView.qml"),
                                                 QVariantMap{{"viewModel", QVariant::fromValue(&model)}}, QSize(640, 300));
        ASSERT_TRUE(page->root()) << page->error.toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page->window, 10000));
    }
    void TearDown() override { page.reset(); }

    QByteArray storedSettings() const
    {
        QFile file(local.dir.filePath(QStringLiteral("defaults.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    SheetHost* host(const char* name) const { return page->findObject<SheetHost>(QString::fromLatin1(name)); }
    QQuickWindow* sheetWindow(const char* name) const { return host(name) ? host(name)->window() : nullptr; }
    QQuickItem* inSheet(const char* sheet, const QString& name) const
    {
        QQuickWindow* window = sheetWindow(sheet);
        return window ? findItem(window->contentItem(), name) : nullptr;
    }
    QString rowSubtitle(const char* row) const
    {
        return page->find(QString::fromLatin1(row))->findChild<QQuickItem*>(QStringLiteral("rowSubtitle"))->property("text").toString();
    }

    QPoint onScreen(QQuickItem* target, QPointF inside = {-1, -1}) const
    {
        if (inside.x() < 0)
            inside = QPointF(target->width() / 2, target->height() / 2);
        return target->window()->mapToGlobal(target->mapToScene(inside).toPoint());
    }
    void clickAt(QPoint at) { pointer.click(at.x(), at.y()); }
    void click(QQuickItem* target)
    {
        ASSERT_TRUE(target);
        clickAt(onScreen(target));
    }
    void openSheet(const char* row, const char* sheet)
    {
        click(page->find(QString::fromLatin1(row))->findChild<QQuickItem*>(QStringLiteral("changeButton")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheetWindow(sheet) && sheetWindow(sheet)->isExposed(); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheetSettled(sheetWindow(sheet)); }, 10000));
    }
    // Opens the sheet of `row` as a keyboard user does: Tab to its "Change", Space.
    void openByKeyboard(const char* row, const char* sheet)
    {
        page->window.requestActivate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &page->window; }, 10000));
        ASSERT_TRUE(hand.tabTo(page->find(QString::fromLatin1(row))->findChild<QQuickItem*>(QStringLiteral("changeButton"))));
        ASSERT_TRUE(hand.press({XK_space}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheetWindow(sheet) && sheetSettled(sheetWindow(sheet)); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == sheetWindow(sheet); }, 10000));
    }
    // Escape held as a hand holds it, in the focused sheet.
    void pressEscape(const char* sheet)
    {
        sheetWindow(sheet)->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheetWindow(sheet), 10000));
        pointer.hold({XK_Escape}, 120);
    }

    // Kept beside the test binary for a person to look at.
    static void saveScreenshot(QQuickWindow* window, const QString& name)
    {
        QDir().mkpath(QStringLiteral("artifacts"));
        window->grabWindow().save(QStringLiteral("artifacts/%1.png").arg(name));
    }

    TemporarySettings local;
    Keyboard keyboard{local.settings, local.center};
    AccessibilityService& accessibility = keyboard.startAccessibility();
    GeneralSettingsView model{local.settings, accessibility, keyboard.shortcuts,
                              [] { return AudioRecorderService::availableMicrophones(AudioRecorderService::discoverDevices()); }};
    std::unique_ptr<QuickWindowHost> page;
    XTestInjector pointer;
    KeyStrokes hand;
};

TEST_F(SettingsPagesX11Test, LanguageSheetByHand)
{
    const QByteArray before = storedSettings();
    openSheet("languageRow", "languageSheet");
    EXPECT_EQ(storedSettings(), before) << "opening writes nothing";

    // A cell click writes at once, and the page behind follows while the sheet is open.
    click(inSheet("languageSheet", QStringLiteral("languageCell_es")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !local.settings.selectedLanguages().contains("es"); }, 5000));
    EXPECT_EQ(local.settings.selectedLanguages().size(), 99);
    EXPECT_EQ(inSheet("languageSheet", QStringLiteral("countText"))->property("text").toString(), "🌐 99 languages");
    EXPECT_EQ(rowSubtitle("languageRow"), "Auto-detect (99 languages)");

    click(inSheet("languageSheet", QStringLiteral("autoDetectSwitch")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !local.settings.languageAutoDetect(); }, 5000));
    EXPECT_EQ(inSheet("languageSheet", QStringLiteral("descriptionText"))->property("text").toString(),
              "Select the languages you want to use with Kelvora");
    EXPECT_EQ(rowSubtitle("languageRow"), "99 languages selected");
    EXPECT_EQ(local.settings.selectedLanguages().size(), 99) << "the switch changes only its own setting";

    // "Save and close" writes nothing of its own.
    const QByteArray chosen = storedSettings();
    click(inSheet("languageSheet", QStringLiteral("saveAndCloseButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheetWindow("languageSheet"); }, 10000));
    EXPECT_FALSE(model.property("showLanguageSelector").toBool());
    EXPECT_EQ(storedSettings(), chosen);

    // Opened again, fresh; Escape closes it and clears its flag.
    openSheet("languageRow", "languageSheet");
    EXPECT_FALSE(inSheet("languageSheet", QStringLiteral("autoDetectSwitch"))->property("checked").toBool());
    pressEscape("languageSheet");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheetWindow("languageSheet"); }, 10000));
    EXPECT_FALSE(model.property("showLanguageSelector").toBool());
    EXPECT_EQ(storedSettings(), chosen);
}

// Each sheet of the page, opened by keyboard and walked round by Tab: every stop is shown,
// whole in view and ringed, and the controls below the fold are among the stops.
TEST_F(SettingsPagesX11Test, EverySheetIsWalkedByTabWithTheFocusInView)
{
    PulseSource mic = PulseSource::sine(QStringLiteral("kv_x11_walked_mic"), QStringLiteral("Walked Mic"));
    ASSERT_TRUE(mic.waitUntilListed());
    PulseSource other = PulseSource::sine(QStringLiteral("kv_x11_walked_mic_2"), QStringLiteral("Walked Mic 2"));
    ASSERT_TRUE(other.waitUntilListed());
    const struct {
        const char* row;
        const char* sheet;
        const char* lowest;
        // Rows of a list, one stop of the Tab order together.
        const char* listRows;
    } sheets[] = {{"shortcutsRow", "shortcutsSheet", "resetButton", nullptr},
                  {"microphoneRow", "microphoneSheet", nullptr, "microphoneRow_"},
                  {"languageRow", "languageSheet", "languageGrid", "languageCell"}};
    for (const auto& each : sheets) {
        SCOPED_TRACE(each.sheet);
        ASSERT_NO_FATAL_FAILURE(openByKeyboard(each.row, each.sheet));
        // Opened from the keyboard, it starts on its first control with the ring.
        EXPECT_TRUE(ringedFocus(qobject_cast<QQuickItem*>(QGuiApplication::focusObject())));
        const QList<TabWalk::Stop> stops = TabWalk::walk(hand, {.most = 60});
        EXPECT_EQ(TabWalk::faultsOf(stops).toStdString(), "") << qPrintable(TabWalk::labelsOf(stops).join('\n'));
        if (each.lowest)
            EXPECT_TRUE(TabWalk::reachesWithin(stops, inSheet(each.sheet, QString::fromLatin1(each.lowest))))
                << qPrintable(TabWalk::labelsOf(stops).join(QLatin1Char('\n')));
        if (each.listRows)
            EXPECT_LE(TabWalk::stopsNamed(stops, QString::fromLatin1(each.listRows)), 1) << "the rows are one stop";
        pressEscape(each.sheet);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheetWindow(each.sheet); }, 10000));
        // The page gets the keyboard back from the sheet, with no window manager to hand it on.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &page->window; }, 10000))
            << "the keyboard is left nowhere";
        QQuickItem* opener = page->find(QString::fromLatin1(each.row))->findChild<QQuickItem*>(QStringLiteral("changeButton"));
        EXPECT_TRUE(ringedFocus(opener)) << "the focus goes back, ringed, to what opened the sheet";
    }
}

// The shortcut editor opened by Space on a section's "+" starts on Close with the ring, and
// Escape gives the keys back to the "+", ringed.
TEST_F(SettingsPagesX11Test, TheShortcutEditorByKeysStartsAndEndsRinged)
{
    ASSERT_NO_FATAL_FAILURE(openByKeyboard("shortcutsRow", "shortcutsSheet"));
    auto* editor = inSheet("shortcutsSheet", QStringLiteral("keyboardShortcutsSheet"))->findChild<SheetHost*>(QStringLiteral("shortcutEditorSheet"));
    QQuickItem* add = findItem(inSheet("shortcutsSheet", QStringLiteral("section_command_mode")), QStringLiteral("addShortcutButton"));
    ASSERT_TRUE(editor && add);
    ASSERT_TRUE(hand.tabTo(add));
    ASSERT_TRUE(hand.press({XK_space}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->window() && sheetSettled(editor->window()); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == editor->window(); }, 10000));
    EXPECT_TRUE(ringedFocus(findItem(editor->window()->contentItem(), QStringLiteral("closeButton"))));

    pointer.hold({XK_Escape}, 120);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->window(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == sheetWindow("shortcutsSheet"); }, 10000));
    EXPECT_TRUE(ringedFocus(add));
}

// The AI assistant chooser opened by Space from the shortcuts sheet: Tab goes round it with
// the focus seen.
TEST_F(SettingsPagesX11Test, TheAssistantChooserIsWalkedByTab)
{
    ASSERT_NO_FATAL_FAILURE(openByKeyboard("shortcutsRow", "shortcutsSheet"));
    QQuickItem* content = inSheet("shortcutsSheet", QStringLiteral("keyboardShortcutsSheet"));
    auto* chooser = content->findChild<SheetHost*>(QStringLiteral("aiProviderSheet"));
    ASSERT_TRUE(hand.tabTo(findItem(inSheet("shortcutsSheet", QStringLiteral("section_command_mode")), QStringLiteral("providerChip"))));
    ASSERT_TRUE(hand.press({XK_space}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chooser->window() && sheetSettled(chooser->window()); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == chooser->window(); }, 10000));
    const QList<TabWalk::Stop> stops = TabWalk::walk(hand);
    EXPECT_EQ(TabWalk::faultsOf(stops).toStdString(), "") << qPrintable(TabWalk::labelsOf(stops).join('\n'));
    EXPECT_EQ(TabWalk::stopsNamed(stops, QStringLiteral("providerRow_")), 1) << "the assistants are one stop";

    // Tab comes in on the chosen assistant; Down moves the ring on, Space chooses and closes.
    QQuickItem* chosen = findItem(chooser->window()->contentItem(), QStringLiteral("providerRow_ChatGPT"));
    ASSERT_TRUE(hand.tabTo(chosen));
    const QImage before = TabWalk::grabFocusWindow();
    ASSERT_TRUE(hand.press({XK_Down}));
    QQuickItem* next = findItem(chooser->window()->contentItem(), QStringLiteral("providerRow_Claude"));
    ASSERT_TRUE(next->hasActiveFocus());
    EXPECT_EQ(TabWalk::faultsAt(next, before, {}).join(", ").toStdString(), "");
    hand.keys().hold({XK_space}, 150);
    EXPECT_TRUE(QTest::qWaitFor([&] { return local.settings.commandModeProvider() == AIProvider::Claude; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chooser->window(); }, 10000));
}

// The hundred languages are one stop: arrows walk the grid, the cell they reach comes into view
// with its ring, Space toggles it, and Tab leaves the grid in one stroke.
TEST_F(SettingsPagesX11Test, TheLanguagesAreOneListWalkedByArrows)
{
    ASSERT_NO_FATAL_FAILURE(openByKeyboard("languageRow", "languageSheet"));
    QQuickItem* grid = inSheet("languageSheet", QStringLiteral("languageGrid"));
    ASSERT_TRUE(hand.tabTo(grid));
    const auto current = [&] { return grid->property("currentItem").value<QQuickItem*>(); };
    const auto currentCode = [&] { return current() ? current()->property("code").toString() : QString(); };
    EXPECT_EQ(currentCode(), "en");

    // Icelandic is the 39th: twelve rows down, two cells right.
    QImage before = TabWalk::grabFocusWindow();
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(hand.press({XK_Down}));
    ASSERT_TRUE(hand.press({XK_Right}));
    ASSERT_TRUE(hand.press({XK_Right}));
    ASSERT_EQ(currentCode(), "is");
    EXPECT_EQ(TabWalk::faultsAt(grid, before, {}).join(", ").toStdString(), "");
    // Every language is chosen, each cell edged in the accent: the keyboard's cell still stands
    // out from its chosen neighbour, in both appearances.
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        AppSettings::shared().setThemeMode(mode);
        const QString appearance = mode == ThemeMode::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        const QImage shot = ScreenCapture::grabWindow(*sheetWindow("languageSheet"));
        ScreenCapture::keep(shot, "languageSheet-keyboard-" + appearance);
        const auto insideEdge = [&](QQuickItem* slot) {
            QQuickItem* cell = findItem(slot, "languageCell_" + slot->property("code").toString());
            return shot.pixelColor(cell->mapToScene(QPointF(6, cell->height() / 2)).toPoint());
        };
        QQuickItem* neighbour = nullptr;
        QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, neighbour),
                                  Q_ARG(int, grid->property("currentIndex").toInt() - 1));
        ASSERT_TRUE(neighbour);
        EXPECT_GT(PixelMeasure::distance(insideEdge(current()), insideEdge(neighbour)), 25) << qPrintable(appearance);
    }
    AppSettings::shared().setThemeMode(ThemeMode::System);

    ASSERT_TRUE(hand.press({XK_space}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !local.settings.selectedLanguages().contains("is"); }, 5000));
    EXPECT_EQ(local.settings.selectedLanguages().size(), 99);
    ASSERT_TRUE(hand.press({XK_space}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return local.settings.selectedLanguages().contains("is"); }, 5000));
    EXPECT_TRUE(sheetWindow("languageSheet")) << "Space leaves the sheet open";

    ASSERT_TRUE(hand.press({XK_Tab}));
    EXPECT_EQ(QGuiApplication::focusObject(), inSheet("languageSheet", QStringLiteral("saveAndCloseButton")));
    ASSERT_TRUE(hand.press({XK_Shift_L, XK_Tab}));
    EXPECT_TRUE(grid->hasActiveFocus());
    EXPECT_EQ(currentCode(), "is") << "the grid comes back to where the keyboard left it";
}

// The mode editor by keyboard: Return in the prompt breaks its line and Tab moves on from it;
// Return anywhere else creates the mode, once.
TEST_F(SettingsPagesX11Test, ReturnInTheModeEditorCreatesTheModeOnce)
{
    const qsizetype before = local.settings.dictationModes().size();
    openSheet("modesRow", "modesSheet");
    QQuickItem* modes = inSheet("modesSheet", QStringLiteral("dictationModesSheet"));
    auto* editorHost = modes->findChild<SheetHost*>(QStringLiteral("modeEditorSheet"));
    QMetaObject::invokeMethod(modes->property("viewModel").value<QObject*>(), "create");
    ASSERT_TRUE(QTest::qWaitFor([&] { return editorHost->window() && sheetSettled(editorHost->window()); }, 10000));
    QQuickWindow* editor = editorHost->window();
    editor->requestActivate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == editor; }, 10000));
    QQuickItem* name = findItem(editor->contentItem(), QStringLiteral("nameField"));
    QQuickItem* prompt = findItem(editor->contentItem(), QStringLiteral("promptEditor"));
    ASSERT_TRUE(hand.tabTo(name));

    for (xcb_keysym_t key : {XK_b, XK_r, XK_i, XK_e, XK_f})
        ASSERT_TRUE(hand.press({key}));
    ASSERT_TRUE(hand.tabTo(prompt));
    for (xcb_keysym_t key : {XK_x, XK_Return, XK_y})
        ASSERT_TRUE(hand.press({key}));
    EXPECT_EQ(prompt->property("text").toString(), "x\ny");
    ASSERT_TRUE(hand.press({XK_Tab}));
    EXPECT_FALSE(prompt->hasActiveFocus()) << "Tab moves on rather than typing a tab";
    EXPECT_EQ(prompt->property("text").toString(), "x\ny");
    EXPECT_EQ(local.settings.dictationModes().size(), before);

    ASSERT_TRUE(hand.tabTo(name));
    hand.keys().hold({XK_Return}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editorHost->window(); }, 10000));
    const QList<DictationMode> after = local.settings.dictationModes();
    ASSERT_EQ(after.size(), before + 1) << "one Return, one mode";
    EXPECT_EQ(after.last().name, "brief");
    EXPECT_EQ(after.last().systemPrompt, "x\ny");
}

TEST_F(SettingsPagesX11Test, MicrophoneSheetByHand)
{
    // Microphones plugged in earlier come first, and push the new one below the fold.
    std::vector<PulseSource> earlier;
    for (int i = 0; i < 4; ++i) {
        earlier.push_back(PulseSource::sine(QStringLiteral("kv_x11_other_mic_%1").arg(i), QStringLiteral("Other Mic %1").arg(i)));
        ASSERT_TRUE(earlier.back().waitUntilListed());
    }
    PulseSource usb = PulseSource::withProperties(QStringLiteral("kv_x11_usb_mic"), QStringLiteral("Kelvora Desk Mic"),
                                                  {QStringLiteral("device.bus=usb")});
    ASSERT_TRUE(usb.isLoaded() && usb.waitUntilListed());
    const QByteArray before = storedSettings();
    openSheet("microphoneRow", "microphoneSheet");
    EXPECT_EQ(storedSettings(), before) << "opening writes nothing";

    // Find the USB microphone's row by its title, then click it. A choice rebuilds the rows.
    int usbIndex = -1;
    for (int i = 0; QQuickItem* row = inSheet("microphoneSheet", QStringLiteral("microphoneRow_%1").arg(i)); ++i) {
        if (findItem(row, QStringLiteral("rowTitle"))->property("text").toString() == "Kelvora Desk Mic")
            usbIndex = i;
    }
    ASSERT_GE(usbIndex, 0);
    const QString usbRow = QStringLiteral("microphoneRow_%1").arg(usbIndex);
    // Other tests' microphones on the shared sound server may push the row below the fold.
    ASSERT_TRUE(scrollIntoView(pointer, inSheet("microphoneSheet", usbRow)));
    click(inSheet("microphoneSheet", usbRow));
    ASSERT_TRUE(QTest::qWaitFor([&] { return local.settings.selectedMicrophoneId() == "kv_x11_usb_mic"; }, 5000));
    EXPECT_EQ(local.settings.selectedMicrophoneName(), "Kelvora Desk Mic");
    EXPECT_EQ(rowSubtitle("microphoneRow"), "Kelvora Desk Mic");
    EXPECT_TRUE(sheetWindow("microphoneSheet")) << "a choice leaves the sheet open";
    ASSERT_TRUE(QTest::qWaitFor([&] { return inSheet("microphoneSheet", usbRow); }, 5000));
    EXPECT_TRUE(findItem(inSheet("microphoneSheet", usbRow), QStringLiteral("levelIndicator"))->isVisible());

    click(inSheet("microphoneSheet", QStringLiteral("closeButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheetWindow("microphoneSheet"); }, 10000));
    EXPECT_FALSE(model.property("showMicrophoneSelector").toBool());
}

// Where the microphone sheet shows nothing, between its title and its Close button, a click
// closes it; a click on its title or on a row does not.
TEST_F(SettingsPagesX11Test, AClickBesideTheMicrophoneSheetsContentClosesIt)
{
    PulseSource mic = PulseSource::sine(QStringLiteral("kv_x11_beside_mic"), QStringLiteral("Beside Mic"));
    ASSERT_TRUE(mic.waitUntilListed());
    openSheet("microphoneRow", "microphoneSheet");
    QQuickItem* row = nullptr;
    for (int i = 0; QQuickItem* each = inSheet("microphoneSheet", QStringLiteral("microphoneRow_%1").arg(i)); ++i) {
        if (findItem(each, QStringLiteral("rowTitle"))->property("text").toString() == "Beside Mic")
            row = each;
    }
    ASSERT_TRUE(row);
    ASSERT_TRUE(scrollIntoView(pointer, row));

    click(inSheet("microphoneSheet", QStringLiteral("sheetTitle")));
    click(row);
    // The row's choice is stored once its click is handled, and the title's before it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return local.settings.selectedMicrophoneId() == "kv_x11_beside_mic"; }, 10000));
    ASSERT_TRUE(sheetWindow("microphoneSheet"));

    QQuickItem* close = inSheet("microphoneSheet", QStringLiteral("closeButton"));
    ASSERT_TRUE(close);
    // Between the title and the Close button, where the header shows nothing.
    QQuickItem* sheet = inSheet("microphoneSheet", QStringLiteral("microphoneSelectorSheet"));
    clickAt(onScreen(sheet, close->mapToItem(sheet, QPointF(-40, close->height() / 2))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheetWindow("microphoneSheet"); }, 10000));
    EXPECT_FALSE(model.property("showMicrophoneSelector").toBool());
}

// Inside the scroll area of the microphone, shortcuts and modes sheets, a click beside a row or
// in the gap under it closes the sheet, as a click beside its title does; a click on the row, on
// the scroll bar or a flick of the rows leaves it open.
TEST_F(SettingsPagesX11Test, AClickBesideTheRowsInsideTheScrollAreaClosesTheSheet)
{
    PulseSource mic = PulseSource::sine(QStringLiteral("kv_x11_rows_mic"), QStringLiteral("Rows Mic"));
    ASSERT_TRUE(mic.waitUntilListed());
    ButtonReleaseCounter releases;
    // A click, held as a hand holds it, once this program has handled it.
    const auto handledClick = [&](QPoint at) {
        const int before = releases.count;
        clickAt(at);
        return QTest::qWaitFor([&] { return releases.count > before; }, 10000);
    };
    const struct {
        const char* row;
        const char* sheet;
        const char* scrollArea;
        const char* shown;
    } sheets[] = {
        {"microphoneRow", "microphoneSheet", "microphoneList", "showMicrophoneSelector"},
        {"shortcutsRow", "shortcutsSheet", "shortcutsBody", "showKeyboardShortcuts"},
        {"modesRow", "modesSheet", "modesList", "showModesSelector"},
    };
    for (const auto& s : sheets) {
        SCOPED_TRACE(s.sheet);
        const bool microphones = QString::fromLatin1(s.sheet) == QLatin1String("microphoneSheet");
        const bool modes = QString::fromLatin1(s.sheet) == QLatin1String("modesSheet");
        // The row clicked and clicked beside: the test's microphone (a choice rebuilds the rows),
        // the "Email" mode, or the first binding.
        const auto theRow = [&]() -> QQuickItem* {
            if (modes)
                return inSheet(s.sheet, QStringLiteral("modeRow_1"));
            if (!microphones)
                return inSheet(s.sheet, QStringLiteral("bindingRow_0"));
            for (int i = 0; QQuickItem* row = inSheet(s.sheet, QStringLiteral("microphoneRow_%1").arg(i)); ++i) {
                if (findItem(row, QStringLiteral("rowTitle"))->property("text").toString() == QLatin1String("Rows Mic"))
                    return row;
            }
            return nullptr;
        };
        for (const char* where : {"beside", "below"}) {
            SCOPED_TRACE(where);
            openSheet(s.row, s.sheet);
            QQuickItem* area = inSheet(s.sheet, QString::fromLatin1(s.scrollArea));
            ASSERT_TRUE(area);
            // A list scrolls itself; a scroll view scrolls what it holds.
            QQuickItem* flickable = area->inherits("QQuickFlickable") ? area : area->property("contentItem").value<QQuickItem*>();
            ASSERT_TRUE(flickable);
            ASSERT_TRUE(scrollIntoView(pointer, theRow()));
            // A click on the row does what it does (a microphone or a mode is chosen) and the
            // sheet stays.
            ASSERT_TRUE(handledClick(onScreen(theRow())));
            if (microphones) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return local.settings.selectedMicrophoneId() == "kv_x11_rows_mic"; }, 10000));
                ASSERT_TRUE(QTest::qWaitFor([&] { return theRow(); }, 10000));
            }
            if (modes)
                EXPECT_EQ(local.settings.activeDictationModeId(), "email");
            // A flick of the rows: pressed on the row, dragged up, let go.
            ASSERT_TRUE(flickUp(pointer, releases, onScreen(theRow()), 120));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !flickable->property("moving").toBool(); }, 10000));
            // The scroll bar, where the rows are taller than the area.
            for (QQuickItem* bar : area->childItems()) {
                if (bar->inherits("QQuickScrollBar") && bar->isVisible())
                    ASSERT_TRUE(handledClick(onScreen(bar)));
            }
            ASSERT_TRUE(sheetWindow(s.sheet));
            EXPECT_TRUE(model.property(s.shown).toBool());

            flickable->setProperty("contentY", flickable->property("originY").toReal() - flickable->property("topMargin").toReal());
            ASSERT_TRUE(scrollIntoView(pointer, theRow()));
            const std::optional<BesideRow> empty = besideRow(area, theRow());
            ASSERT_TRUE(empty);
            clickAt(QString::fromLatin1(where) == QLatin1String("beside") ? empty->beside : empty->below);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !sheetWindow(s.sheet); }, 10000));
            EXPECT_FALSE(model.property(s.shown).toBool());
        }
    }
}

// The pages and their sheets as a user sees them, in both appearances, kept for a person to
// look at. The windows draw with the program's one theme, which follows the shared settings.
TEST_F(SettingsPagesX11Test, ScreenshotsInBothAppearances)
{
    PulseSource bluetooth = PulseSource::withProperties(QStringLiteral("kv_shot_bt"), QStringLiteral("Kelvora Headset"),
                                                        {QStringLiteral("device.bus=bluetooth")});
    ASSERT_TRUE(bluetooth.isLoaded() && bluetooth.waitUntilListed());
    local.settings.addDictationMode(DictationMode{"U1", "Meeting minutes", "Summarise as minutes with action items.", false});
    InstantTTSService tts{&local.settings};
    SystemSettingsView systemModel{local.settings, tts};
    QuickWindowHost system(QStringLiteral("views/settings/SystemSettingsView.qml"),
                           QVariantMap{{"viewModel", QVariant::fromValue(&systemModel)}}, QSize(560, 820));
    ASSERT_TRUE(system.root());
    system.root()->setHeight(820);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&system.window, 10000));
    ASSERT_TRUE(system.click(QStringLiteral("advancedDisclosure")));
    // The panel slides and fades in.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QQuickItem* panel = system.find(QStringLiteral("advancedLoader"));
        return panel && panel->opacity() == 1 && panel->y() == 0;
    }, 10000));

    AppSettings& shared = AppSettings::shared();
    const ThemeMode previous = shared.themeMode();
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        shared.setThemeMode(mode);
        const QString suffix = mode == ThemeMode::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The settings window gives the pages their background.
        page->window.setColor(Theme::shared().windowBackground());
        system.window.setColor(Theme::shared().windowBackground());
        saveScreenshot(&page->window, "general-page-" + suffix);
        saveScreenshot(&system.window, "system-page-" + suffix);
        for (const auto& [row, sheet] : {std::pair{"languageRow", "languageSheet"}, std::pair{"microphoneRow", "microphoneSheet"},
                                         std::pair{"modesRow", "modesSheet"}, std::pair{"shortcutsRow", "shortcutsSheet"}}) {
            openSheet(row, sheet);
            saveScreenshot(sheetWindow(sheet), QString::fromLatin1(sheet) + "-" + suffix);
            if (std::string_view(sheet) == "modesSheet") {
                auto* editor = inSheet(sheet, QStringLiteral("dictationModesSheet"))->findChild<SheetHost*>(QStringLiteral("modeEditorSheet"));
                QMetaObject::invokeMethod(inSheet(sheet, QStringLiteral("dictationModesSheet"))->property("viewModel").value<QObject*>(),
                                          "edit", Q_ARG(int, 1));
                ASSERT_TRUE(QTest::qWaitFor([&] { return editor->window() && editor->window()->isExposed(); }, 10000));
                saveScreenshot(editor->window(), "modeEditorSheet-" + suffix);
                EXPECT_EQ(editor->window()->title(), "Edit Mode") << "the window bears the sheet's heading";
                editor->setPresented(false);
                ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->window(); }, 10000));
            }
            if (std::string_view(sheet) == "shortcutsSheet") {
                QQuickItem* body = inSheet(sheet, QStringLiteral("shortcutsBody"));
                auto* flickable = qobject_cast<QQuickItem*>(body->property("contentItem").value<QObject*>());
                flickable->setProperty("contentY", flickable->property("contentHeight").toDouble() - flickable->height());
                saveScreenshot(sheetWindow(sheet), QString::fromLatin1(sheet) + "-end-" + suffix);
                QQuickItem* content = inSheet(sheet, QStringLiteral("keyboardShortcutsSheet"));
                auto* editor = content->findChild<SheetHost*>(QStringLiteral("shortcutEditorSheet"));
                QMetaObject::invokeMethod(content->property("viewModel").value<QObject*>(), "add", Q_ARG(QString, "push_to_talk"));
                ASSERT_TRUE(QTest::qWaitFor([&] { return editor->window() && editor->window()->isExposed(); }, 10000));
                saveScreenshot(editor->window(), "shortcutEditorSheet-" + suffix);
                EXPECT_EQ(editor->window()->title(), "Add Shortcut");
                editor->setPresented(false);
                ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->window(); }, 10000));
                auto* providers = content->findChild<SheetHost*>(QStringLiteral("aiProviderSheet"));
                QMetaObject::invokeMethod(content->property("viewModel").value<QObject*>(), "chooseProvider");
                ASSERT_TRUE(QTest::qWaitFor([&] { return providers->window() && sheetSettled(providers->window()); }, 10000));
                saveScreenshot(providers->window(), "aiProviderSheet-" + suffix);
                QList<qreal> nameStarts;
                for (const char* provider : {"ChatGPT", "Claude", "Perplexity"}) {
                    QQuickItem* row = findItem(providers->window()->contentItem(), QStringLiteral("providerRow_") + provider);
                    nameStarts.append(findItem(row, QStringLiteral("providerName"))->mapToScene(QPointF()).x());
                }
                EXPECT_EQ(nameStarts, QList<qreal>(3, nameStarts.first())) << "the names line up";
                EXPECT_EQ(providers->window()->title(), "Select AI Assistant");
                providers->setPresented(false);
                ASSERT_TRUE(QTest::qWaitFor([&] { return !providers->window(); }, 10000));
            }
            host(sheet)->setPresented(false);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !sheetWindow(sheet); }, 10000));
        }
        auto* voices = system.findObject<SheetHost>(QStringLiteral("voiceSheet"));
        ASSERT_TRUE(system.click(QStringLiteral("changeVoiceButton")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return voices->window() && voices->window()->isExposed(); }, 10000));
        saveScreenshot(voices->window(), "voiceSheet-" + suffix);
        voices->setPresented(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !voices->window(); }, 10000));
    }
    shared.setThemeMode(previous);
}

} // namespace
