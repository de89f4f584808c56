/*
 * Drives the reader through pointer and key input on an X server and checks the far end of each
 * action: the settings store and its file, the clipboard, the sounds played and the addresses
 * passed to an opener. The fixture shares one set of these objects between the window factory, the
 * controller and the tests, so what a click in QML causes can be read back directly. Input and its
 * effects arrive some time after they are sent, so checks that depend on them poll with a limit of
 * ten seconds. The screens' fades run on a virtual clock instead, and a test has to advance it
 * before judging what a fade leaves behind.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QSignalSpy>
#include <QUrlQuery>
#include <X11/keysym.h>
#include <functional>
#include <gtest/gtest.h>

#include "platform/UrlOpener.h"
#include "platform/linux/ClipboardPasteboard.h"
#include "platform/linux/QuickReaderWindows.h"
#include "reader/FocusReaderController.h"
#include "reader/FocusReaderView.h"
#include "reader/ReaderAIActions.h"
#include "reader/ReaderPalette.h"
#include "services/NotesService.h"
#include "services/InstantTTSService.h"
#include "support/FakeSoundPlayer.h"
#include "support/KeyStrokes.h"
#include "support/QuickWindowHost.h"
#include "support/ReaderOnScreen.h"
#include "support/TemporarySettings.h"
#include "support/VirtualScheduler.h"
#include "support/X11Screenshot.h"

namespace {

// Records each address and what the clipboard and the sounds held at the moment it was opened.
class RecordingOpener final : public UrlOpener {
public:
    // Keeps references only, so the pasteboard and the sound player must outlive it; the fixture
    // declares both ahead of it.
    RecordingOpener(Pasteboard& pasteboard, FakeSoundPlayer& sounds) : m_pasteboard(pasteboard), m_sounds(sounds) {}
    // The three lists grow together, so one index describes one call: clipboardAtOpen[1] is what
    // the clipboard held when opened[1] was requested. A clipboard without text is recorded as an
    // empty string.
    bool open(const QUrl& url) override
    {
        opened.append(url);
        clipboardAtOpen.append(m_pasteboard.string().value_or(QString()));
        soundsAtOpen.append(m_sounds.played.size());
        return true;
    }
    QList<QUrl> opened;
    QStringList clipboardAtOpen;
    QList<qsizetype> soundsAtOpen;

private:
    Pasteboard& m_pasteboard;
    FakeSoundPlayer& m_sounds;
};

// Every QML warning (a binding's TypeError and the like) printed while it lives.
class QmlWarnings {
public:
    // Only one may live at a time, because the destructor clears s_current rather than putting an
    // earlier instance back. A message that arrives before s_current is set is dropped by
    // handle().
    QmlWarnings() : m_previous(qInstallMessageHandler(&QmlWarnings::handle)) { s_current = this; }
    ~QmlWarnings()
    {
        // The old handler goes back first, so new messages no longer come here by the time
        // s_current is cleared.
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList messages;

private:
    // Qt takes a plain function pointer as handler, hence a static function that finds its object
    // through s_current. A text counts as a QML warning when it names a position in a .qml file,
    // and it is passed on either way, so the log still shows everything.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (!s_current)
            return;
        if (text.contains(QLatin1String(".qml:")))
            s_current->messages.append(text);
        if (s_current->m_previous)
            s_current->m_previous(type, context, text);
    }
    static inline QmlWarnings* s_current = nullptr;
    QtMessageHandler m_previous;
};

// The reader's settings panel, AI actions and loading and error screens in real reader windows on
// the test session's X server, clicked and dragged through XTest; settings in a temporary store.
class ReaderPanelsX11Test : public ::testing::Test, protected ReaderOnScreen {
protected:
    // A skip here keeps the test body from running, but the members are already built and TearDown
    // still follows.
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        store.settings.setFocusReaderFullViewport(false);
    }
    // Also runs after a failed ASSERT, so a test that stops halfway still closes its window before
    // the members are destroyed.
    void TearDown() override { closeReader(reader); }

    // Needs an open window, since readerWindow() is dereferenced unchecked; gives null if the
    // window has no such child.
    ReaderAIActions* aiActions() const { return readerWindow()->findChild<ReaderAIActions*>(); }

    // No title and an empty title are different cases: std::nullopt leaves the "Article:" line out
    // of the AI text, while an empty string keeps the line with nothing after it. The same default
    // source is what the copy test expects to find again.
    void open(const QString& content = QStringLiteral("A calm page.\n\nAnother paragraph."),
              std::optional<QString> title = QStringLiteral("Calm"),
              std::optional<QString> source = QStringLiteral("https://journal.example.net/calm"))
    {
        showText(reader, title, content, source);
    }
    // A press held a little, as a hand does.
    void clickAt(QPoint at) { pointer.click(at.x(), at.y()); }
    void click(QQuickItem* target) { clickAt(onScreen(target)); }
    // The stored file itself, as the next start reads it.
    UserDefaults storedFile() const { return UserDefaults(store.dir.filePath(QStringLiteral("defaults.json"))); }

    // The screens' fades run on it.
    ScopedScheduler clock;
    // Declaration order matters from here on. Each member takes references to ones above it: the
    // services need the store, the opener needs the clipboard and sounds, the windows need them
    // all, and the controller needs the windows. Destruction runs the other way, so the controller
    // goes first.
    TemporarySettings store;
    InstantTTSService tts{&store.settings};
    ClipboardPasteboard clipboard;
    FakeSoundPlayer sounds;
    RecordingOpener opener{clipboard, sounds};
    NotesService notes{store.dir.path()};
    QuickReaderWindows windows{store.settings, tts, notes, clipboard, sounds, opener};
    std::unique_ptr<FocusReaderController> readerOwner = makeReader(windows, store.settings);
    // Valid only while readerOwner keeps its object; a test that wants to destroy a controller
    // early makes its own.
    FocusReaderController& reader = *readerOwner;
};

// Puts a starting size straight into the store, clicks one button and compares both the store and
// the file on disk with the expected size.
TEST_F(ReaderPanelsX11Test, FontSizeButtonsStepByTwoAndClamp)
{
    open();
    openSettings();
    struct Case {
        int stored;
        const char* button;
        int expected;
    };
    // A step that would cross a limit stops on it: 13 - 2 gives 12, not 11, and 31 + 2 gives 32,
    // not 33. A stored size already outside 12 to 32 is stepped, not pulled into the range: 40
    // goes to 38 and 4 to 6.
    const Case cases[] = {{12, "fontSizeMinus", 12}, {32, "fontSizePlus", 32}, {13, "fontSizeMinus", 12},
                          {31, "fontSizePlus", 32},  {19, "fontSizeMinus", 17}, {19, "fontSizePlus", 21},
                          {40, "fontSizeMinus", 38}, {4, "fontSizePlus", 6}};
    for (const Case& c : cases) {
        store.settings.setFocusReaderFontSize(c.stored);
        click(item(c.button));
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.settings.focusReaderFontSize() == c.expected; }, 10000))
            << c.stored << ' ' << c.button << " gave " << store.settings.focusReaderFontSize();
        EXPECT_EQ(storedFile().integer("focusReaderFontSize"), c.expected);
    }
    // The last step is followed to the screen: 22 + 2 is labelled "24pt", and the paragraph uses
    // the same number as its pixel size.
    store.settings.setFocusReaderFontSize(22);
    click(item("fontSizePlus"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("fontSizeValue")->property("text").toString() == "24pt"; }, 10000));
    EXPECT_EQ(item("paragraph_0")->property("font").value<QFont>().pixelSize(), 24);
}

// Drags each slider past both ends, then to a place between them, and checks that only values on
// its grid are stored: tenths for the line spacing, multiples of 20 for the width.
TEST_F(ReaderPanelsX11Test, SlidersStoreTheirGridValuesAtBothEnds)
{
    open();
    openSettings();
    QQuickItem* spacing = item("lineSpacingSlider");
    QQuickItem* width = item("contentWidthSlider");
    // Nothing has set these two values yet, so 1.6 and 680 are what a fresh store gives.
    EXPECT_DOUBLE_EQ(spacing->property("value").toDouble(), 1.6);
    EXPECT_DOUBLE_EQ(width->property("value").toDouble(), 680);

    // Positions below 0 and above 1 lie beyond the track, so the value has to stop at the end of
    // its range.
    dragSlider(spacing, -0.5);
    // The comparison is exact on purpose. Adding 0.1 to 1.1 in binary gives 1.2000000000000002,
    // which would never equal 1.2, so the wait would run out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.settings.focusReaderLineSpacing() == 1.2; }, 10000))
        << store.settings.focusReaderLineSpacing();
    dragSlider(spacing, 1.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.settings.focusReaderLineSpacing() == 2.0; }, 10000));
    EXPECT_EQ(storedFile().doubleValue("focusReaderLineSpacing"), 2.0);
    // A stop on the way stores a tenth exactly, not a sum of binary steps.
    dragSlider(spacing, 0.27);
    const double middle = store.settings.focusReaderLineSpacing();
    // Rounding to a tenth must change nothing. At 27% of the range the raw value would be 1.2 +
    // 0.27 * 0.8 = 1.416, stored as 1.4; the checks accept any tenth strictly between the ends, so
    // the exact landing place of the drag doesn't matter.
    EXPECT_EQ(middle, std::round(middle * 10) / 10);
    EXPECT_GT(middle, 1.2);
    EXPECT_LT(middle, 2.0);

    dragSlider(width, -0.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.settings.focusReaderMaxWidth() == 500; }, 10000))
        << store.settings.focusReaderMaxWidth();
    dragSlider(width, 1.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.settings.focusReaderMaxWidth() == 900; }, 10000));
    dragSlider(width, 0.33);
    // At a third of the way the raw width would be 500 + 0.33 * 400 = 632, which is off the grid;
    // a multiple of 20 such as 640 must be stored instead.
    EXPECT_EQ(store.settings.focusReaderMaxWidth() % 20, 0) << store.settings.focusReaderMaxWidth();
    EXPECT_EQ(storedFile().integer("focusReaderMaxWidth"), store.settings.focusReaderMaxWidth());
}

TEST_F(ReaderPanelsX11Test, FontPickerStoresTheFontNameAndKeepsAnUnknownFace)
{
    // Set before the panel exists, so the picker has to cope with a face that is not in its list
    // when it is created.
    store.settings.setFocusReaderFontFamily(QStringLiteral("Comic Neue"));
    open();
    openSettings();
    QQuickItem* picker = item("fontPicker");
    // No row matches, so nothing is selected, and merely opening the panel must not overwrite the
    // stored name.
    EXPECT_EQ(picker->property("currentIndex").toInt(), -1);
    EXPECT_EQ(store.settings.focusReaderFontFamily(), "Comic Neue");

    click(picker);
    // The list's rows are searched for from the window's content item, not below the picker, and
    // afresh on each poll, because they need not exist until the list has opened. When the wait
    // succeeds, this points to the visible row.
    QQuickItem* system = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QQuickItem* popupItem : readerWindow()->contentItem()->childItems())
            if ((system = QuickWindowHost::find(popupItem, "fontOption_System")) && system->isVisible())
                return true;
        return false;
    }, 10000));
    EXPECT_EQ(system->property("font").value<QFont>().pixelSize(), 14);
    click(system);
    // The row's label and the stored name differ: "System" is kept as ".AppleSystemUIFont". The
    // picker then has to map that name back to its row, index 3.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.settings.focusReaderFontFamily() == ".AppleSystemUIFont"; }, 10000));
    EXPECT_EQ(storedFile().string("focusReaderFontFamily"), ".AppleSystemUIFont");
    EXPECT_EQ(picker->property("currentIndex").toInt(), 3);
}

// Escape in the font list closes the list only, however it was opened: by a click or from the
// keyboard. The card stays, and the next Escape closes it.
TEST_F(ReaderPanelsX11Test, EscapeInTheFontListClosesOnlyTheList)
{
    open();
    // Key presses go to whichever window has the focus, so none may be sent before this one has
    // it.
    readerWindow()->requestActivate();
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::focusWindow() == readerWindow(); }, 10000));
    struct Case {
        const char* name;
        std::function<void(QQuickItem* picker)> openList;
    };
    const Case cases[] = {
        {"clicked", [&](QQuickItem* picker) { click(picker); }},
        {"from the keyboard", [&](QQuickItem* picker) {
             // From the text, Tab goes on through the card's controls to the list's button.
             for (int presses = 0; presses < 20 && !picker->hasActiveFocus(); ++presses) {
                 // Each Tab is awaited by watching the focus move, so the next press starts from a
                 // settled state. The limit of 20 ends the loop if the picker can't be reached.
                 QQuickItem* before = readerWindow()->activeFocusItem();
                 pointer.hold({XK_Tab}, 120);
                 ASSERT_TRUE(QTest::qWaitFor([&] { return readerWindow()->activeFocusItem() != before; }, 10000));
             }
             ASSERT_TRUE(picker->hasActiveFocus());
             pointer.hold({XK_space}, 150);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openSettings();
        QQuickItem* picker = item("fontPicker");
        // Goes with the panel.
        QPointer<QObject> list = picker->property("popup").value<QObject*>();
        ASSERT_TRUE(list);
        // An ASSERT inside the lambda leaves only the lambda; this wrapper makes its failure end
        // the test as well.
        ASSERT_NO_FATAL_FAILURE(c.openList(picker));
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("opened").toBool(); }, 10000)) << "the list did not open";

        pointer.hold({XK_Escape}, 150);
        // A list that has been destroyed counts as closed too, hence the null check before its
        // property is read. The checks after the next frame tell whether the panel went with it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list || !list->property("visible").toBool(); }, 10000))
            << "the list stayed";
        // Anything more the key did has happened by the next frame.
        QSignalSpy drawn(readerWindow(), &QQuickWindow::frameSwapped);
        // An idle window may draw nothing, so a frame is asked for; the spy already exists by then
        // and can't miss it.
        readerWindow()->update();
        ASSERT_TRUE(drawn.wait(10000));
        EXPECT_TRUE(reader.isShowing());
        EXPECT_TRUE(readerView()->showSettings()) << "the panel closed with the list";
        ASSERT_TRUE(item("settingsCard"));

        // With the list gone, the same key now closes the panel, but not the reader. That leaves
        // the state the next case starts from.
        pointer.hold({XK_Escape}, 150);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !readerView()->showSettings(); }, 10000));
        EXPECT_TRUE(reader.isShowing());
    }
}

// Every reading setting by keyboard alone, from the toolbar: the card opens with the keys on its
// first button; the font list opens with Space, its rows are walked by arrows and Return chooses
// one; the sliders move a step with the arrows and to their ends with Home and End, each value
// stored; Space on a tile picks its theme.
TEST_F(ReaderPanelsX11Test, EverySettingByKeyboard)
{
    open();
    readerWindow()->requestActivate();
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::focusWindow() == readerWindow(); }, 10000));
    // The pointer rests on the text, away from the list's rows, which it would highlight.
    const QPoint resting = onScreen(item("paragraph_0"));
    pointer.moveTo(resting.x(), resting.y());
    KeyStrokes hand;
    // Starts on the toolbar, so that the card is opened by key as well.
    ASSERT_TRUE(hand.tabTo(item("readingSettingsButton")));
    ASSERT_TRUE(hand.press({XK_space}));
    ASSERT_TRUE(waitForItem("settingsCard"));
    // visualFocus is true only when the focus came by keyboard, so this also proves that the card
    // passes on how it was opened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("fontSizeMinus")->property("visualFocus").toBool(); }, 10000));

    ASSERT_TRUE(hand.tabTo(item("fontPicker")));
    ASSERT_TRUE(hand.press({XK_space}));
    QObject* list = item("fontPicker")->property("popup").value<QObject*>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("opened").toBool(); }, 10000));
    // The list opens on the stored font; Down goes to the next one.
    EXPECT_EQ(item("fontPicker")->property("highlightedIndex").toInt(), 0);
    // Row 0 is the stored font and row 1 is Palatino, so a single Down followed by Return must
    // store "Palatino".
    ASSERT_TRUE(hand.press({XK_Down}));
    EXPECT_EQ(item("fontPicker")->property("highlightedIndex").toInt(), 1);
    ASSERT_TRUE(hand.press({XK_Return}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.settings.focusReaderFontFamily() == "Palatino"; }, 10000))
        << qPrintable(store.settings.focusReaderFontFamily());
    EXPECT_TRUE(item("fontPicker")->hasActiveFocus()) << "the keys left the font list's button";

    struct Case {
        const char* control;
        xcb_keysym_t key;
        std::function<bool()> stored;
    };
    // The order matters, since each case starts from the value the one before it left. Spacing
    // goes 1.6, 1.7, 2.0, 1.2 and width goes 500, 900, 880, so the file must end with 1.2 and 880.
    // Reordering these rows changes the checks after the loop.
    const Case cases[] = {
        {"lineSpacingSlider", XK_Right, [&] { return qFuzzyCompare(store.settings.focusReaderLineSpacing(), 1.7); }},
        {"lineSpacingSlider", XK_End, [&] { return qFuzzyCompare(store.settings.focusReaderLineSpacing(), 2.0); }},
        {"lineSpacingSlider", XK_Home, [&] { return qFuzzyCompare(store.settings.focusReaderLineSpacing(), 1.2); }},
        {"contentWidthSlider", XK_Home, [&] { return store.settings.focusReaderMaxWidth() == 500; }},
        {"contentWidthSlider", XK_End, [&] { return store.settings.focusReaderMaxWidth() == 900; }},
        {"contentWidthSlider", XK_Left, [&] { return store.settings.focusReaderMaxWidth() == 880; }},
        {"themeTile_dark", XK_space, [&] { return store.settings.focusReaderTheme() == FocusReaderTheme::Dark; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        QQuickItem* control = item(c.control);
        ASSERT_TRUE(control);
        // A tile is focused by its column.
        QQuickItem* stop = control->activeFocusOnTab() ? control : control->parentItem();
        ASSERT_TRUE(hand.tabTo(stop));
        ASSERT_TRUE(hand.press({c.key}));
        EXPECT_TRUE(QTest::qWaitFor(c.stored, 10000));
    }
    EXPECT_EQ(storedFile().string("focusReaderFontFamily"), "Palatino");
    EXPECT_EQ(storedFile().integer("focusReaderMaxWidth"), 880);
    EXPECT_EQ(storedFile().doubleValue("focusReaderLineSpacing"), 1.2);
    EXPECT_EQ(storedFile().string("focusReaderTheme"), "dark");
}

TEST_F(ReaderPanelsX11Test, DarkTileRecoloursCardTilesAndFooterTogether)
{
    open();
    // The text and its footer fade in.
    clock->advance(FocusReaderView::screenFadeMs);
    openSettings();
    QQuickItem* card = item("settingsCard");
    // One click must reach three places: the card's own background, the ring around the chosen
    // tile, and the dot in the footer behind the card.
    click(item("themeTile_dark"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.settings.focusReaderTheme() == FocusReaderTheme::Dark; }, 10000));
    EXPECT_EQ(storedFile().string("focusReaderTheme"), "dark");

    // One grab shows one frame: in it the card, the tile ring and the footer dot have all changed.
    // The dot shows beside the card, under the dimming.
    const QColor accent = item("themeDot_dark")->property("border").value<QObject*>()->property("color").value<QColor>();
    // The dimming leaves 70% of each channel, so an accent channel of 200 shows as 140 in the
    // footer.
    const QColor dimmedAccent = QColor::fromRgbF(accent.redF() * 0.7, accent.greenF() * 0.7, accent.blueF() * 0.7);
    // Thin borders can blend with what lies around them, so a channel may be off by up to 39 of
    // 255: 140 matches 179 but not 180.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
    };
    QQuickItem* dot = item("themeDot_dark");
    const auto rectOf = [](QQuickItem* target) { return target->mapRectToScene(target->boundingRect()); };
    // The pixel check below needs this: if the card lay over the dot, the sample would show the
    // card.
    EXPECT_FALSE(rectOf(card).intersects(rectOf(dot))) << "the card covers the footer's dots";
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Grabbed anew on each poll, with all three samples taken from the same image, so colours
        // that change in different frames can't add up to a pass. Scene points are used directly
        // as image pixels, which assumes a device pixel ratio of 1.
        const QImage frame = readerWindow()->grabWindow();
        // Six pixels in from the left edge at half height, where the plain background is expected;
        // unlike the rings, it must match exactly.
        const QPoint inCard = card->mapToScene(QPointF(6, card->height() / 2)).toPoint();
        QQuickItem* tile = item("themeTile_dark");
        const bool ringIsAccent = near(frame.pixelColor(tile->mapToScene(QPointF(tile->width() / 2, 1)).toPoint()), accent);
        const bool dotIsAccent = near(frame.pixelColor(dot->mapToScene(QPointF(dot->width() / 2, 1)).toPoint()), dimmedAccent);
        return frame.pixel(inCard) == ReaderPalette::backgroundColor(FocusReaderTheme::Dark).rgb() && ringIsAccent && dotIsAccent;
    }, 10000));
    EXPECT_EQ(item("themeTileLabel_light")->property("color").value<QColor>(),
              ReaderPalette::secondaryTextColor(FocusReaderTheme::Dark));
    EXPECT_EQ(item("themeTileLabel_dark")->property("text").toString(), "Dark");
    // QML exposes a border as an object of its own, so its colour is read in two steps.
    auto ring = [&](const QString& name) {
        return item(name)->property("border").value<QObject*>()->property("color").value<QColor>();
    };
    // Tile and dot of one theme must agree, chosen or not, while the chosen ring must differ from
    // the unchosen one.
    EXPECT_EQ(ring("themeDot_dark"), ring("themeTile_dark"));
    EXPECT_NE(ring("themeTile_light"), ring("themeTile_dark"));
    EXPECT_EQ(ring("themeTile_light"), ring("themeDot_light"));

    // As the user sees it in both reader themes.
    for (const QString& theme : {QStringLiteral("dark"), QStringLiteral("light")}) {
        // Set on the view itself, not through the store. The pictures are for a person to look at;
        // the test checks only that they could be saved.
        readerView()->setTheme(theme);
        EXPECT_TRUE(saveX11Screenshot(*readerWindow(), "reader-settings-card-above-footer-" + theme));
    }
}

TEST_F(ReaderPanelsX11Test, BackdropClickClosesAndCardClickDoesNot)
{
    open();
    openSettings();
    QQuickItem* card = item("settingsCard");
    // Eight pixels below the card's top edge, in the middle: on the card itself.
    clickAt(onScreen(card, QPointF(card->width() / 2, 8)));
    // Nothing is expected to happen, so there is no condition to poll for; a fixed pause gives a
    // wrong close the time to show.
    QTest::qWait(200);
    EXPECT_TRUE(readerView()->showSettings());
    // The paragraph lies behind the open panel, so this click lands on the backdrop.
    clickAt(onScreen(item("paragraph_0")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !readerView()->showSettings(); }, 10000));
    // The card must be gone from the item tree, not just hidden.
    EXPECT_FALSE(item("settingsCard"));
}

// Copy for AI from the menu, clicked: the clipboard holds only the hand-over text, and "Glass" plays.
TEST_F(ReaderPanelsX11Test, CopyForAIReplacesTheClipboardAndPlaysGlass)
{
    open(QStringLiteral("Body text."));
    // Two formats are put in, so an image left over beside the new text would be noticed. Waiting
    // for "old" makes sure that a later change comes from the menu.
    clipboard.setContents({{QStringLiteral("image/png"), QByteArray("\x89PNG", 4)},
                           {QStringLiteral("text/plain"), QByteArray("old")}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard.string() == QStringLiteral("old"); }, 10000));
    click(item("aiActionsButton"));
    QQuickItem* copy = nullptr;
    // An item can be found before the menu has laid it out; without the height check the click
    // might be aimed at an empty rectangle.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QQuickItem* child : readerWindow()->contentItem()->childItems())
            if ((copy = QuickWindowHost::find(child, "copyForAI")) && copy->isVisible() && copy->height() > 0)
                return true;
        return false;
    }, 10000));
    click(copy);
    // Title line, source line, an empty line, then the text.
    const QString expected = "Article: Calm\nSource: https://journal.example.net/calm\n\nBody text.";
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard.string() == expected; }, 10000))
        << qPrintable(clipboard.string().value_or("<none>"));
    for (const auto& [type, bytes] : clipboard.contents())
        EXPECT_NE(type, "image/png");
    ASSERT_EQ(sounds.played.size(), 1);
    EXPECT_EQ(sounds.played[0].first, "Glass");
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_TRUE(readerWindow());
}

TEST_F(ReaderPanelsX11Test, ChatAddressesCarryTheWholeTextAndClaudeGetsTheClipboardFirst)
{
    // Holds the characters that mean something in a query (& = + # %), a line break, a letter
    // outside ASCII and one that takes two UTF-16 units.
    const QString text = QStringLiteral("Fish & chips = 2 + 2 #1 50% off?\nnext line \u00e9\U0001F600");
    open(text, std::nullopt, std::nullopt);
    ReaderAIActions* actions = aiActions();
    ASSERT_TRUE(actions);
    // Without title and source no header lines remain, only the line break that comes before the
    // text.
    EXPECT_EQ(actions->aiContext(), "\n" + text);

    actions->openInChatGPT();
    ASSERT_EQ(opener.opened.size(), 1);
    const QUrl chat = opener.opened[0];
    EXPECT_EQ(chat.host(), "chatgpt.com");
    // A bare & in the text would split the query into more than one item.
    EXPECT_EQ(QUrlQuery(chat).queryItems(QUrl::FullyDecoded).size(), 1);
    EXPECT_EQ(QUrlQuery(chat).queryItemValue("q", QUrl::FullyDecoded), "\n" + text);
    // A plus sign is often read as a space in queries, so the ones in the text must be sent
    // percent-encoded.
    EXPECT_FALSE(chat.toEncoded().contains('+'));

    // This address carries no text, so the clipboard must already hold it when the address is
    // opened. The opener's snapshot at index 1 proves that order, and the same for the sound.
    actions->openInClaude();
    ASSERT_EQ(opener.opened.size(), 2);
    EXPECT_EQ(opener.opened[1], QUrl("https://claude.ai/new"));
    EXPECT_EQ(opener.clipboardAtOpen[1], "\n" + text);
    EXPECT_EQ(opener.soundsAtOpen[1], 1);

    // Summarizing sends the text in the address, so it must leave the clipboard alone and add no
    // sound; the one counted is from the Claude call.
    clipboard.setString(QStringLiteral("kept"));
    actions->summarizeWithAI();
    ASSERT_EQ(opener.opened.size(), 3);
    EXPECT_EQ(QUrlQuery(opener.opened[2]).queryItemValue("q", QUrl::FullyDecoded),
              "Please summarize this article in 3-5 bullet points:\n\n" + text);
    EXPECT_EQ(clipboard.string(), QStringLiteral("kept"));
    EXPECT_EQ(sounds.played.size(), 1);
}

// Long texts are cut by characters as a reader counts them; a pair of UTF-16 units is one.
TEST_F(ReaderPanelsX11Test, LongTextsAreCutToTheirCharacterCounts)
{
    // Builds 5000 emoji alternating with 5000 letters, then 10000 more letters: 20000 characters
    // in 25000 UTF-16 units, so counting units and counting characters cut at different places.
    QString text;
    for (int i = 0; i < 10000; ++i)
        text += i % 2 ? QStringLiteral("a") : QStringLiteral("\U0001F600");
    text += QString(10000, u'b');
    open(text, QStringLiteral(""), std::nullopt);
    ReaderAIActions* actions = aiActions();
    // 4000 pairs make 8000 characters but 12000 units. Another 1000 pairs and 2000 letters bring
    // the second text to 12000 characters in 17000 units; a cut at 12000 units would stop after
    // only 8000 characters.
    QString eightThousand;
    for (int i = 0; i < 4000; ++i)
        eightThousand += QStringLiteral("\U0001F600a");
    QString twelveThousand = eightThousand;
    for (int i = 0; i < 1000; ++i)
        twelveThousand += QStringLiteral("\U0001F600a");
    twelveThousand += QString(2000, u'b');
    // The empty title still gives its line, and the limit counts the text alone, not the header.
    EXPECT_EQ(actions->aiContext(), "Article: \n\n" + twelveThousand);
    actions->copyForAI();
    EXPECT_EQ(clipboard.string(), "Article: \n\n" + twelveThousand);
    actions->summarizeWithAI();
    ASSERT_EQ(opener.opened.size(), 1);
    const QString prompt = QUrlQuery(opener.opened[0]).queryItemValue("q", QUrl::FullyDecoded);
    // The summary has the shorter limit of 8000 and is built from the bare text, without the
    // "Article:" line.
    EXPECT_EQ(prompt, "Please summarize this article in 3-5 bullet points:\n\n" + eightThousand);
}

TEST_F(ReaderPanelsX11Test, LoadingScreenShowsMessageAndHostThenFadesToTheText)
{
    // The returned id ties a later result to this load; contentLoaded() below hands it back.
    const FocusReaderController::LoadId load = reader.showLoading(QStringLiteral("https://news.example.org/a/b?c=1"), QStringLiteral("Fetching article..."));
    ASSERT_TRUE(readerWindow());
    ASSERT_TRUE(waitForItem("loadingMessage"));
    EXPECT_EQ(item("loadingMessage")->property("text").toString(), "Fetching article...");
    EXPECT_EQ(item("loadingHost")->property("text").toString(), "news.example.org");
    EXPECT_EQ(item("closeHint")->property("text").toString(), "Press ESC to close");
    QQuickItem* circle = item("breathingCircle");
    // The circle has to start small.
    EXPECT_DOUBLE_EQ(item("breathingDisc")->property("scale").toDouble() < 0.75, true);
    auto* sweep = circle->findChild<QObject*>("breathingSweep");
    ASSERT_TRUE(sweep);
    EXPECT_EQ(sweep->property("duration").toInt(), 2000);
    // In QML, -1 loops means that the animation repeats without end.
    EXPECT_EQ(sweep->property("loops").toInt(), -1);
    EXPECT_EQ(sweep->property("to").toDouble(), 2.0);

    // Read back without waiting, so the new message must reach the item within the call.
    reader.setLoadingMessage(QStringLiteral("Almost there"));
    EXPECT_EQ(item("loadingMessage")->property("text").toString(), "Almost there");

    // Text size never reaches the screen's message; the face does.
    store.settings.setFocusReaderFontSize(30);
    store.settings.setFocusReaderFontFamily(QStringLiteral("Palatino"));
    const QFont font = item("loadingMessage")->property("font").value<QFont>();
    EXPECT_EQ(font.pixelSize(), 18);
    EXPECT_EQ(font.family(), "Palatino");

    // The loading screen should really have been drawn before the text replaces it.
    ASSERT_TRUE(waitForFirstFrame());
    reader.contentLoaded(QStringLiteral("Done"), QStringLiteral("The text."), std::nullopt, load);
    ASSERT_TRUE(waitForItem("paragraph_0"));
    // The loading items outlive the switch until the fade is over, so they can be expected gone
    // only after this.
    clock->advance(FocusReaderView::screenFadeMs);
    EXPECT_FALSE(item("loadingView"));
    EXPECT_FALSE(item("breathingCircle"));
}

TEST_F(ReaderPanelsX11Test, HostLineOnlyForAnAddressWithAHost)
{
    // A bare path, an address made invalid by the space in its host, and a file address whose host
    // is empty.
    for (const QString& source : {QStringLiteral("/home/me/article.html"), QStringLiteral("https://exa mple.com/x"),
                                  QStringLiteral("file:///tmp/a.txt")}) {
        reader.showLoading(source, QStringLiteral("Loading"));
        ASSERT_TRUE(waitForItem("loadingMessage")) << qPrintable(source);
        EXPECT_FALSE(item("loadingHost")->isVisible()) << qPrintable(source);
        reader.close();
        // Waits for the old window to go; otherwise the next round could find the previous message
        // and pass on it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !readerWindow(); }, 10000));
    }
}

TEST_F(ReaderPanelsX11Test, ErrorScreenThenANewFetchStartsANewCircle)
{
    const FocusReaderController::LoadId first = reader.showLoading(QStringLiteral("https://news.example.org/a"), QStringLiteral("Loading"));
    ASSERT_TRUE(waitForItem("breathingCircle"));
    ASSERT_TRUE(waitForFirstFrame());
    // Guarded, because the circle may be deleted with its screen. Deleted and hidden are both
    // accepted further down.
    QPointer<QQuickItem> firstCircle = item("breathingCircle");
    reader.showError(QStringLiteral("Could not fetch this page."), first);
    ASSERT_TRUE(waitForItem("errorMessage"));
    clock->advance(FocusReaderView::screenFadeMs);
    EXPECT_TRUE(firstCircle.isNull() || !firstCircle->isVisible());
    EXPECT_EQ(item("errorMessage")->property("text").toString(), "Could not fetch this page.");
    EXPECT_TRUE(item("errorIcon")->isVisible());
    EXPECT_TRUE(item("closeHint")->isVisible());
    // The error text keeps its 16 pixels whatever reading size is stored.
    store.settings.setFocusReaderFontSize(12);
    EXPECT_EQ(item("errorMessage")->property("font").value<QFont>().pixelSize(), 16);

    // A new load from the error screen must build a fresh circle that starts small again, not
    // bring back the old one, and must remove the error view.
    reader.showLoading(QStringLiteral("https://news.example.org/b"), QStringLiteral("Again"));
    ASSERT_TRUE(waitForItem("breathingCircle"));
    EXPECT_NE(item("breathingCircle"), firstCircle.data());
    EXPECT_LT(item("breathingDisc")->property("scale").toDouble(), 0.75);
    EXPECT_FALSE(item("errorView"));
}

TEST_F(ReaderPanelsX11Test, LongAndEmptyErrorMessagesStayWithinTheScreen)
{
    FocusReaderController::LoadId load = reader.showLoading(std::nullopt, QStringLiteral("Loading"));
    ASSERT_TRUE(waitForItem("loadingMessage"));
    ASSERT_TRUE(waitForFirstFrame());
    QString words;
    // Each word adds 12 units, so the loop stops after 834 of them, at 10008.
    while (words.size() < 10000)
        words += QStringLiteral("unreachable ");
    reader.showError(words, load);
    QQuickItem* message = waitForItem("errorMessage");
    ASSERT_TRUE(message);
    clock->advance(FocusReaderView::screenFadeMs);
    QQuickItem* screen = item("errorView");
    // Mapped into the error view's coordinates, so the margins can be checked as plain numbers: 40
    // at each side, the bottom no lower than the top of the hint, and the hint ending 30 above the
    // edge.
    const QRectF box = message->mapRectToItem(screen, QRectF(0, 0, message->width(), message->height()));
    EXPECT_EQ(box.left(), 40);
    EXPECT_EQ(box.right(), screen->width() - 40);
    QQuickItem* hint = item("closeHint");
    EXPECT_LE(box.bottom(), hint->mapToItem(screen, QPointF(0, 0)).y());
    EXPECT_EQ(hint->mapToItem(screen, QPointF(0, hint->height())).y(), screen->height() - 30);

    // The same window goes back to loading and returns a new id, which the second error must use.
    // With an empty message its line is hidden, while the icon and the hint stay.
    load = reader.showLoading(std::nullopt, QStringLiteral("Loading"));
    reader.showError(QString(), load);
    ASSERT_TRUE(waitForItem("errorIcon"));
    ASSERT_TRUE(waitForFirstFrame());
    clock->advance(FocusReaderView::screenFadeMs);
    EXPECT_FALSE(item("errorMessage")->isVisible());
    EXPECT_TRUE(item("closeHint")->isVisible());
}

// A controller that goes in the same turn as its window, closed or still open (its owner shutting
// down), takes the window along without a word from QML.
TEST_F(ReaderPanelsX11Test, AControllerGoingAtOnceLeavesItsWindowQuiet)
{
    for (const bool closedFirst : {true, false}) {
        // A controller of its own, because it is destroyed inside the loop; it shares the window
        // factory with the fixture's.
        auto controller = makeReader(windows, store.settings);
        controller->show(QStringLiteral("Calm"), QStringLiteral("A calm page."), QStringLiteral("https://a.example/b"),
                         QStringLiteral("c2"));
        ASSERT_TRUE(readerWindow());
        ASSERT_TRUE(waitForItem("paragraph_0"));
        // Opens the panel too, so that its bindings are alive when the controller goes.
        readerView()->setShowSettings(true);
        ASSERT_TRUE(waitForItem("settingsCard"));

        // Created only now, so that warnings from opening the window don't count.
        QmlWarnings warnings;
        if (closedFirst)
            controller->close();
        controller.reset();
        // Objects given to deleteLater() wait for the event loop, and processEvents() alone may
        // leave them. Sending the deferred deletes first destroys them here, while warnings are
        // still being recorded.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_TRUE(warnings.messages.isEmpty()) << "closed first: " << closedFirst << '\n'
                                                 << warnings.messages.join('\n').toStdString();
        EXPECT_FALSE(readerWindow()) << closedFirst;
    }
}

} // namespace
