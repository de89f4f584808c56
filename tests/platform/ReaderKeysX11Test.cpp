#include <QPointer>
#include <QQuickItem>
#include <QQmlEngine>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <X11/keysym.h>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

#include "reader/FocusReaderView.h"
#include "support/KeyStrokes.h"
#include "support/LongTexts.h"
#include "support/QuickWindowHost.h"
#include "support/ReaderScreenFixture.h"
#include "support/ScreenInk.h"
#include "support/TabWalk.h"

namespace {

// The reader's keys over a long article, held as a hand holds them.
class ReaderKeysX11Test : public ReaderScreenFixture {
protected:
    // A long article, open with the keys in its window, filling the screen or in a window of its
    // own size that the pointer can leave.
    void openLongArticle(bool fillScreen = true)
    {
        store.settings.setFocusReaderFullViewport(fillScreen);
        showText(reader, QStringLiteral("A Long Read"), LongTexts::article(50000), source);
        // The text's rest arrives after its first screen; the keys are tried on the whole of it.
        ASSERT_TRUE(QTest::qWaitFor([] { return !readerView()->paragraphs()->hasRest(); }, 10000));
        if (fillScreen)
            waitUntilPlaced();
        settle();
        readerWindow()->requestActivate();
        ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::focusWindow() == readerWindow(); }, 10000));
    }
    static QQuickItem* column() { return item("articleColumn"); }
    static double scrolled() { return column()->property("contentY").toDouble(); }
    // From one line of the first paragraph to the next, as the text is set on the screen.
    static double linePitch()
    {
        QQuickItem* body = item("paragraph_0");
        QRectF first;
        QRectF next;
        int position = 0;
        QMetaObject::invokeMethod(body, "positionToRectangle", Q_RETURN_ARG(QRectF, first), Q_ARG(int, 0));
        QMetaObject::invokeMethod(body, "positionAt", Q_RETURN_ARG(int, position), Q_ARG(qreal, 1),
                                  Q_ARG(qreal, first.bottom() + first.height() / 2));
        QMetaObject::invokeMethod(body, "positionToRectangle", Q_RETURN_ARG(QRectF, next), Q_ARG(int, position));
        return next.top() - first.top();
    }
    // Holds `keys` as a hand does and waits, on the virtual clock, for the text to move and come
    // to rest; false when it never moved. `glided` tells whether its first frame went only part of
    // the way, in the right direction.
    bool scrollWith(const QList<xcb_keysym_t>& keys, bool* glided = nullptr)
    {
        const double before = scrolled();
        pointer.hold(keys, 150);
        if (!QTest::qWaitFor([&] {
                clock->advance(ReaderFade::frameMs);
                return scrolled() != before;
            }, 10000))
            return false;
        const double firstStep = scrolled();
        settle();
        if (glided)
            *glided = firstStep != scrolled() && (firstStep - before) * (scrolled() - before) > 0;
        return true;
    }

    // The pointer inside the window, on the footer: the toolbar shows.
    void pointerInside()
    {
        const QPoint inside = onScreen(item("readingStatistics"));
        pointer.moveTo(inside.x(), inside.y());
        ASSERT_TRUE(QTest::qWaitFor([] { return readerView()->showToolbar(); }, 10000));
    }
    // The text has the keys: Down moves it a line.
    void expectDownMovesALine()
    {
        const double before = scrolled();
        ASSERT_TRUE(scrollWith({XK_Down})) << "Down moved nothing";
        EXPECT_NEAR(scrolled() - before, linePitch(), 1.0);
    }
    // An entry of a menu open over the reader, once it is drawn.
    static QQuickItem* menuItem(const QString& name)
    {
        for (QQuickItem* child : readerWindow()->contentItem()->childItems()) {
            QQuickItem* found = QuickWindowHost::find(child, name);
            if (found && found->isVisible() && found->height() > 0)
                return found;
        }
        return nullptr;
    }

    // The tool-tip the reader window shows, if any (one is shared by all its controls).
    static QObject* shownToolTip()
    {
        auto* tip = qmlEngine(item("aiActionsButton"))->property("_q_QQuickToolTip").value<QObject*>();
        return tip && tip->property("visible").toBool() ? tip : nullptr;
    }
    // Tab to the button named `name` and Space on it, as a keyboard user opens a piece.
    void pressFromKeyboard(const char* name)
    {
        QQuickItem* button = item(name);
        ASSERT_TRUE(button) << name;
        ASSERT_TRUE(hand.tabTo(button)) << name << " is no Tab stop";
        ASSERT_TRUE(hand.press({XK_space}));
    }
    // The keys are on `name`, and the user sees it: a ring drawn round it on the screen.
    static void expectRingedFocus(const char* name)
    {
        QQuickItem* target = item(name);
        ASSERT_TRUE(target) << name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return target->hasActiveFocus(); }, 10000))
            << "the keys are on " << qPrintable(TabWalk::labelOf(readerWindow()->activeFocusItem())) << ", not " << name;
        // The ring's frame is drawn by the next one.
        QSignalSpy drawn(readerWindow(), &QQuickWindow::frameSwapped);
        readerWindow()->update();
        ASSERT_TRUE(drawn.wait(10000));
        EXPECT_TRUE(TabWalk::faultsAt(target, QImage(), {}).isEmpty())
            << name << ": " << qPrintable(TabWalk::faultsAt(target, QImage(), {}).join(", "));
    }
    // A walk round the window by Tab from where the keys are: no stop hidden, covered by
    // `cover`, out of view or without its ring.
    QList<TabWalk::Stop> walkAround(QQuickItem* cover = nullptr)
    {
        TabWalk::Options options;
        if (cover)
            options.covers = {cover};
        const QList<TabWalk::Stop> stops = TabWalk::walk(hand, options);
        EXPECT_TRUE(TabWalk::faultsOf(stops).isEmpty()) << qPrintable(TabWalk::faultsOf(stops));
        return stops;
    }

    KeyStrokes hand;
};

// The reader's keys move a long article by a line, by a page less a line that stays in sight,
// and to either end, with a short glide; held keys and the chords people use, both Ctrl keys.
// The pointer rests where it was when the reader opened, untouched, as a reader's does: the
// toolbar stays, so the page keeps its height as paragraphs and gaps pass under the pointer.
TEST_F(ReaderKeysX11Test, ScrollKeysMoveTheTextByLinePageAndEnds)
{
    ASSERT_NO_FATAL_FAILURE(openLongArticle());
    ASSERT_TRUE(readerView()->showToolbar());
    const double line = linePitch();
    const double page = column()->height() - line;
    ASSERT_GT(line, 10);
    ASSERT_GT(page, 10 * line);

    enum class End { None, Top, Bottom };
    struct Case {
        const char* name;
        QList<xcb_keysym_t> keys;
        double distance;
        End end = End::None;
    };
    const Case cases[] = {
        {"Down", {XK_Down}, line},
        {"Up", {XK_Up}, -line},
        {"Page Down", {XK_Next}, page},
        {"Page Up", {XK_Prior}, -page},
        {"Space", {XK_space}, page},
        {"Shift+Space", {XK_Shift_L, XK_space}, -page},
        {"End", {XK_End}, 0, End::Bottom},
        {"Home", {XK_Home}, 0, End::Top},
        {"Right Ctrl+End", {XK_Control_R, XK_End}, 0, End::Bottom},
        {"Ctrl+Home", {XK_Control_L, XK_Home}, 0, End::Top},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Somewhere in the middle, where a wheel would have left it.
        column()->setProperty("contentY", column()->property("originY").toDouble() + 40000);
        // The list lays out the paragraphs there, and corrects its guesses, by the next frame.
        QSignalSpy drawn(readerWindow(), &QQuickWindow::frameSwapped);
        ASSERT_TRUE(drawn.wait(10000));
        // How far the text moves on the screen, by a paragraph at the edge the text moves away
        // from, which stays in view: the list may renumber its content as it lays out paragraphs
        // on the way, which moves nothing.
        QQuickItem* marker = nullptr;
        const double edge = c.distance > 0 ? column()->height() - 5 : 5;
        QMetaObject::invokeMethod(column(), "itemAt", Q_RETURN_ARG(QQuickItem*, marker),
                                  Q_ARG(qreal, column()->width() / 2), Q_ARG(qreal, scrolled() + edge));
        ASSERT_TRUE(marker || c.end != End::None);
        QPointer<QQuickItem> watched(marker);
        const double markerFrom = marker ? marker->mapToItem(column(), QPointF(0, 0)).y() : 0;
        bool glided = false;
        ASSERT_TRUE(scrollWith(c.keys, &glided));
        EXPECT_TRUE(readerView()->showToolbar()) << "the toolbar went with the pointer still on the text";
        switch (c.end) {
        case End::None:
            EXPECT_TRUE(glided) << "the text jumped";
            ASSERT_TRUE(watched) << "the paragraph left the list";
            EXPECT_NEAR(markerFrom - watched->mapToItem(column(), QPointF(0, 0)).y(), c.distance, 1.0);
            break;
        case End::Top:
            EXPECT_TRUE(column()->property("atYBeginning").toBool());
            EXPECT_TRUE(item("articleTitle")->isVisible());
            EXPECT_GE(item("articleTitle")->mapToItem(column(), QPointF(0, 0)).y(), 0);
            break;
        case End::Bottom: {
            // The last paragraphs take their line spacing once laid out; the view follows the end.
            EXPECT_TRUE(QTest::qWaitFor([] { return column()->property("atYEnd").toBool(); }, 2000));
            const int last = readerView()->paragraphs()->rowCount() - 1;
            QQuickItem* lastParagraph = item("paragraph_" + QString::number(last));
            ASSERT_TRUE(lastParagraph) << "the last paragraph is not laid out";
            const double bottom = lastParagraph->mapToItem(column(), QPointF(0, lastParagraph->height())).y();
            EXPECT_LE(bottom, column()->height());
            EXPECT_GT(bottom, column()->height() - 100);
            break;
        }
        }
    }
}

// End and then Home, as a reader jumps to the end of a long article and back to its start: each
// time the column shows text, not an empty page. The list lays out on arrival the paragraphs it
// had only guessed the heights of on the way, which could leave the view over nothing; the fault
// came in some tries only, so it goes many times.
TEST_F(ReaderKeysX11Test, EndThenHomeAlwaysShowText)
{
    ASSERT_NO_FATAL_FAILURE(openLongArticle());
    const QRect columnArea = rectOf(column());
    // Ink of about three lines of the text; a blank column has none.
    const double someText = 5000;
    // The paragraph at the middle of the column, once the list has laid it out.
    auto middleLaidOut = [] {
        QQuickItem* found = nullptr;
        QMetaObject::invokeMethod(column(), "itemAt", Q_RETURN_ARG(QQuickItem*, found), Q_ARG(qreal, column()->width() / 2),
                                  Q_ARG(qreal, scrolled() + column()->height() / 2));
        return found != nullptr;
    };
    for (int round = 1; round <= 12; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(scrollWith({XK_End}));
        ASSERT_TRUE(QTest::qWaitFor([] { return column()->property("atYEnd").toBool(); }, 10000));
        EXPECT_TRUE(QTest::qWaitFor(middleLaidOut, 5000)) << "nothing laid out in the column after End";
        const QImage atEnd = screenshot(QStringLiteral("reader-end-%1").arg(round));
        EXPECT_GT(inkIn(atEnd, columnArea, background()), someText) << "blank column after End";

        ASSERT_TRUE(scrollWith({XK_Home}));
        ASSERT_TRUE(QTest::qWaitFor([] { return column()->property("atYBeginning").toBool(); }, 10000));
        EXPECT_TRUE(QTest::qWaitFor(middleLaidOut, 5000)) << "nothing laid out in the column after Home";
        const QImage atTop = screenshot(QStringLiteral("reader-home-%1").arg(round));
        EXPECT_GT(inkIn(atTop, columnArea, background()), someText) << "blank column after Home";
        QQuickItem* title = item("articleTitle");
        ASSERT_TRUE(title && title->isVisible()) << "the title is not laid out after Home";
        const QRect titleArea = rectOf(title);
        EXPECT_TRUE(columnArea.contains(titleArea.center())) << "the title is not in sight after Home";
        EXPECT_GT(inkIn(atTop, titleArea, background()), titleArea.height()) << "the title is not drawn after Home";
    }
}

// Whatever held the keys (a panel, the AI actions menu, the Add Note card, a toolbar button the
// toolbar took with it when it hid) gives them back to the text when it goes: the next Down
// scrolls without a click.
TEST_F(ReaderKeysX11Test, KeysStayWithTheTextAfterPanelsClose)
{
    ASSERT_NO_FATAL_FAILURE(openLongArticle(false));
    auto clickOn = [&](QQuickItem* target, std::optional<QPointF> at = std::nullopt) {
        ASSERT_TRUE(target);
        const QPoint point = onScreen(target, at);
        pointer.click(point.x(), point.y());
    };
    struct Case {
        const char* name;
        std::function<void()> openAndClose;
    };
    const Case cases[] = {
        {"reading settings", [&] {
             clickOn(item("readingSettingsButton"));
             ASSERT_TRUE(waitForItem("settingsCard"));
             clickOn(item("settingsBackdrop"), QPointF(40, 200));
             ASSERT_TRUE(QTest::qWaitFor([] { return !item("settingsCard"); }, 10000));
         }},
        {"notes panel", [&] {
             clickOn(item("notesButton"));
             clickOn(waitForItem("notesCloseButton"));
             ASSERT_TRUE(QTest::qWaitFor([] { return !item("notesPanel"); }, 10000));
         }},
        {"Add Note card", [&] {
             clickOn(item("addNoteButton"));
             ASSERT_TRUE(QTest::qWaitFor([] { return item("noteEditor") && item("noteEditor")->hasActiveFocus(); }, 10000));
             clickOn(item("addNoteCancelButton"));
             ASSERT_TRUE(QTest::qWaitFor([] { return !item("addNoteCard"); }, 10000));
         }},
        {"AI actions menu", [&] {
             clickOn(item("aiActionsButton"));
             ASSERT_TRUE(QTest::qWaitFor([&] { return menuItem("copyForAI"); }, 10000));
             clickOn(item("readingStatistics"));
             ASSERT_TRUE(QTest::qWaitFor([&] { return !menuItem("copyForAI"); }, 10000));
         }},
        {"toolbar", [&] {
             // Back from the text to the last toolbar button, which shows its ring, and Down still
             // scrolls from there.
             pointer.hold({XK_Shift_L, XK_Tab}, 150);
             QQuickItem* button = item("readingSettingsButton");
             ASSERT_TRUE(QTest::qWaitFor([&] { return button->property("visualFocus").toBool(); }, 10000));
             // As the user sees it, in both reader themes: the ring around the button, nothing
             // cut or shifted in the toolbar.
             for (const QString& theme : {QStringLiteral("dark"), QStringLiteral("light")}) {
                 readerView()->setTheme(theme);
                 const QImage shot = screenshot("reader-toolbar-keyboard-ring-" + theme);
                 const QRect ring = rectOf(button).adjusted(-2, -2, 2, 2);
                 const QRect inside = rectOf(button).adjusted(2, 2, -2, -2);
                 EXPECT_GT(inkIn(shot, ring, background()) - inkIn(shot, inside, background()), 2 * ring.width())
                     << qPrintable(theme);
             }
             ASSERT_TRUE(scrollWith({XK_Down}));
             const QPoint outside = readerWindow()->mapToGlobal(QPoint(-20, -20));
             ASSERT_TRUE(outside.x() >= 0 && outside.y() >= 0);
             pointer.moveTo(outside.x(), outside.y());
             ASSERT_TRUE(QTest::qWaitFor([] { return !readerView()->showToolbar(); }, 10000));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(pointerInside());
        ASSERT_NO_FATAL_FAILURE(c.openAndClose());
        ASSERT_NO_FATAL_FAILURE(expectDownMovesALine());
    }
}

// Escape closes the topmost of what lies over the text, one per press: the AI actions menu, the
// Add Note card, the reading settings, the notes panel, and only then the reader. After each
// close the text has the keys again.
TEST_F(ReaderKeysX11Test, EscapeClosesTheTopmostPieceThenTheReader)
{
    ASSERT_NO_FATAL_FAILURE(openLongArticle(false));
    auto clickOn = [&](const char* name) {
        QQuickItem* target = waitForItem(name);
        ASSERT_TRUE(target) << name;
        const QPoint point = onScreen(target);
        pointer.click(point.x(), point.y());
    };
    // What shows of each piece, by name.
    auto shown = [](const QString& piece) {
        if (piece == "menu")
            return menuItem(QStringLiteral("copyForAI")) != nullptr;
        const QString name = piece == "card" ? "addNoteCard" : piece == "settings" ? "settingsCard" : "notesPanel";
        QQuickItem* found = item(name);
        return found && found->isVisible();
    };
    const QStringList pieces{"menu", "card", "settings", "notes"};
    struct Case {
        const char* name;
        std::function<void()> open;
        // What still shows after each Escape, the first press first.
        QList<QStringList> left;
    };
    const Case cases[] = {
        {"AI actions menu", [&] {
             clickOn("aiActionsButton");
             ASSERT_TRUE(QTest::qWaitFor([] { return menuItem("copyForAI"); }, 10000));
             // The pointer still rests on the button: its tip gives way to the menu.
             EXPECT_FALSE(shownToolTip()) << qPrintable(shownToolTip()->property("text").toString());
             // Under its button, as the user sees it in both reader themes.
             for (const QString& theme : {QStringLiteral("dark"), QStringLiteral("light")}) {
                 readerView()->setTheme(theme);
                 screenshot("reader-ai-actions-menu-" + theme);
                 const QRectF entry = menuItem("copyForAI")->mapRectToScene(QRectF(0, 0, 1, 1));
                 EXPECT_GT(entry.top(), rectOf(item("aiActionsButton")).bottom()) << qPrintable(theme);
             }
         }, {{}}},
        {"Add Note card", [&] { clickOn("addNoteButton"); }, {{}}},
        {"reading settings", [&] { clickOn("readingSettingsButton"); }, {{}}},
        {"notes panel", [&] { clickOn("notesButton"); }, {{}}},
        {"Add Note card from the notes panel", [&] {
             clickOn("notesButton");
             clickOn("notesAddButton");
         }, {{"notes"}, {}}},
        {"reading settings over the notes panel", [&] {
             clickOn("notesButton");
             ASSERT_TRUE(waitForItem("notesPanel"));
             // The panel covers the Reading Settings button: only the program opens both.
             readerView()->setShowSettings(true);
         }, {{"notes"}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(pointerInside());
        ASSERT_NO_FATAL_FAILURE(c.open());
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return std::count_if(pieces.begin(), pieces.end(), shown) == c.left.first().size() + 1;
        }, 10000)) << "the pieces did not open";
        for (const QStringList& left : c.left) {
            pointer.hold({XK_Escape}, 150);
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return std::all_of(pieces.begin(), pieces.end(), [&](const QString& piece) {
                    return shown(piece) == left.contains(piece);
                });
            }, 10000)) << "expected only " << qPrintable(left.join(", ")) << " to show";
            ASSERT_TRUE(reader.isShowing());
            ASSERT_NO_FATAL_FAILURE(expectDownMovesALine());
        }
    }

    // With nothing over the text, Escape closes the reader.
    pointer.hold({XK_Escape}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reader.isShowing(); }, 10000));
}

// A keyboard user's walks round the reader by Tab: the text, the toolbar and the theme dots, then
// each piece opened from the keyboard. Every stop is shown, in view and ringed, and Tab keeps to
// what is on top: no stop lies under the piece. Closing a piece, by Escape or by its own button,
// gives the keys back to the button that opened it, ringed.
TEST_F(ReaderKeysX11Test, TabKeepsToWhatIsOnTopAndClosingGivesTheKeysBack)
{
    ASSERT_NO_FATAL_FAILURE(openLongArticle(false));
    ASSERT_NO_FATAL_FAILURE(pointerInside());

    const QList<TabWalk::Stop> reading = walkAround();
    const QStringList everyStop{"articleStop", "listenButton", "addNoteButton", "aiActionsButton", "notesButton",
                                "readingSettingsButton", "themeDot_light", "themeDot_sepia", "themeDot_dark"};
    EXPECT_EQ(reading.size(), everyStop.size()) << qPrintable(TabWalk::labelsOf(reading).join('\n'));
    for (const QString& name : everyStop)
        EXPECT_TRUE(TabWalk::reaches(reading, item(name))) << qPrintable(name) << " is no Tab stop";

    // A note, written and saved from the keyboard, for the notes panel to hold.
    ASSERT_NO_FATAL_FAILURE(pressFromKeyboard("addNoteButton"));
    ASSERT_TRUE(QTest::qWaitFor([] { return item("noteEditor") && item("noteEditor")->hasActiveFocus(); }, 10000));
    for (xcb_keysym_t letter : {XK_c, XK_a, XK_l, XK_m})
        ASSERT_TRUE(hand.press({letter}));
    const QList<TabWalk::Stop> sheet = walkAround(item("addNoteSheet"));
    EXPECT_TRUE(TabWalk::reaches(sheet, item("saveNoteButton")));
    ASSERT_NO_FATAL_FAILURE(pressFromKeyboard("saveNoteButton"));
    // The notes list takes the saved note on the next turn of the (virtual) clock.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        clock->advance(10);
        return readerView()->notesCount() == 1;
    }, 10000));
    ASSERT_NO_FATAL_FAILURE(expectRingedFocus("addNoteButton"));

    struct Case {
        const char* name;
        const char* opener;
        // Where the keys land as the piece opens, and what the piece is.
        const char* first;
        const char* piece;
        // A button of the piece that closes it; none closes it by Escape.
        const char* closer;
    };
    const Case cases[] = {
        {"notes panel by Escape", "notesButton", "notesAddButton", "notesColumn", nullptr},
        {"notes panel by its close button", "notesButton", "notesAddButton", "notesColumn", "notesCloseButton"},
        {"reading settings by Escape", "readingSettingsButton", "fontSizeMinus", "settingsHost", nullptr},
        {"Add Note card by its close button", "addNoteButton", "noteEditor", "addNoteSheet", "addNoteCloseButton"},
        {"Add Note card from the notes panel", "notesAddButton", "noteEditor", "addNoteSheet", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (QString::fromLatin1(c.opener) == "notesAddButton") {
            ASSERT_NO_FATAL_FAILURE(pressFromKeyboard("notesButton"));
        }
        ASSERT_NO_FATAL_FAILURE(pressFromKeyboard(c.opener));
        QQuickItem* piece = waitForItem(c.piece);
        ASSERT_TRUE(piece);
        ASSERT_TRUE(QTest::qWaitFor([&] { return item(c.first)->hasActiveFocus(); }, 10000))
            << "the keys stayed on " << qPrintable(TabWalk::labelOf(readerWindow()->activeFocusItem()));
        // Round the piece's own controls only: neither what it covers nor the text beside it.
        for (const TabWalk::Stop& stop : walkAround(piece))
            EXPECT_TRUE(stop.item && piece->isAncestorOf(stop.item)) << qPrintable(stop.label) << " is outside the piece";
        // The reader's own watch takes Escape before the window hears it: no release to wait for.
        if (c.closer) {
            ASSERT_NO_FATAL_FAILURE(pressFromKeyboard(c.closer));
        } else {
            hand.keys().hold({XK_Escape}, 150);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !item(c.piece); }, 10000));
        ASSERT_NO_FATAL_FAILURE(expectRingedFocus(c.opener));
        if (QString::fromLatin1(c.opener) == "notesAddButton") {
            hand.keys().hold({XK_Escape}, 150);
            ASSERT_TRUE(QTest::qWaitFor([] { return !item("notesColumn"); }, 10000));
        }
    }

    // The AI actions menu, opened from the keyboard: Tab keeps to its entries, and Escape gives
    // the keys back to its button.
    ASSERT_NO_FATAL_FAILURE(pressFromKeyboard("aiActionsButton"));
    ASSERT_TRUE(QTest::qWaitFor([] { return menuItem("copyForAI"); }, 10000));
    QQuickItem* menu = menuItem("copyForAI");
    while (menu && !menu->inherits("QQuickPopupItem"))
        menu = menu->parentItem();
    ASSERT_TRUE(menu);
    for (const TabWalk::Stop& stop : walkAround(menu))
        EXPECT_TRUE(stop.item && menu->isAncestorOf(stop.item)) << qPrintable(stop.label) << " is outside the menu";
    hand.keys().hold({XK_Escape}, 150);
    ASSERT_TRUE(QTest::qWaitFor([] { return !menuItem("copyForAI"); }, 10000));
    ASSERT_NO_FATAL_FAILURE(expectRingedFocus("aiActionsButton"));
}

// A draft kept by the card's close button or by Escape is taken up where it ends: the next
// letters follow it.
TEST_F(ReaderKeysX11Test, AKeptDraftGoesOnWhereItEnds)
{
    ASSERT_NO_FATAL_FAILURE(openLongArticle(false));
    ASSERT_NO_FATAL_FAILURE(pointerInside());
    const struct {
        xcb_keysym_t letter;
        // Closes the card, keeping the draft; none leaves it open.
        std::function<void()> close;
    } steps[] = {
        {XK_d, [&] { ASSERT_NO_FATAL_FAILURE(pressFromKeyboard("addNoteCloseButton")); }},
        {XK_r, [&] { hand.keys().hold({XK_Escape}, 150); }},
        {XK_z, nullptr},
    };
    for (const auto& step : steps) {
        ASSERT_NO_FATAL_FAILURE(pressFromKeyboard("addNoteButton"));
        ASSERT_TRUE(QTest::qWaitFor([] { return item("noteEditor") && item("noteEditor")->hasActiveFocus(); }, 10000));
        ASSERT_TRUE(hand.press({step.letter}));
        if (!step.close)
            break;
        ASSERT_NO_FATAL_FAILURE(step.close());
        ASSERT_TRUE(QTest::qWaitFor([] { return !item("addNoteCard"); }, 10000));
    }
    EXPECT_EQ(readerView()->noteContent(), "drz");
}

// Space on a control a piece has come to cover does nothing: the keys were on "Reading
// Settings" when the pointer opened the notes panel over it.
TEST_F(ReaderKeysX11Test, SpaceOnACoveredControlDoesNothing)
{
    ASSERT_NO_FATAL_FAILURE(openLongArticle(false));
    ASSERT_NO_FATAL_FAILURE(pointerInside());
    ASSERT_TRUE(hand.press({XK_Shift_L, XK_Tab}));
    ASSERT_TRUE(item("readingSettingsButton")->hasActiveFocus());
    const QPoint notesButton = onScreen(item("notesButton"));
    pointer.click(notesButton.x(), notesButton.y());
    ASSERT_TRUE(waitForItem("notesColumn"));
    ASSERT_TRUE(hand.press({XK_space}));
    EXPECT_FALSE(readerView()->showSettings()) << "Space pressed the hidden Reading Settings";
    EXPECT_FALSE(item("readingSettingsButton")->hasActiveFocus());
}

} // namespace
