#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <X11/keysym.h>

#include "foundation/Text.h"
#include "platform/linux/QuickReaderWindows.h"
#include "reader/FocusReaderController.h"
#include "reader/FocusReaderView.h"
#include "reader/ReaderNotesModel.h"
#include "reader/ReaderPalette.h"
#include "services/APIService.h"
#include "services/InstantTTSService.h"
#include "services/NotesService.h"
#include "support/LogCapture.h"
#include "support/OpenSheet.h"
#include "support/SignInFixture.h"
#include "support/TemporarySettings.h"
#include "support/TextFieldProcess.h"
#include "support/QuickWindowHost.h"
#include "support/ReaderOnScreen.h"

namespace {

// A window of the program that stands for the main window, counting the key presses it gets.
class KeySpyWindow : public QQuickWindow {
public:
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        ++presses;
        QQuickWindow::keyPressEvent(event);
    }
};

// The reader windows on the test session's X server, with real QML, real key monitors and the
// program's own read-aloud engine, beside the local backend; time is virtual.
class QuickReaderWindowsTest : public SignInFixture, protected ReaderOnScreen {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        SignInFixture::SetUp();
        // The session reads the keychain as it starts; it must not be gone when the answer comes.
        waitUntilReady();
        store.settings.setFocusReaderFullViewport(false);
    }
    void TearDown() override { closeReader(reader); }

    static constexpr const char* article =
        "By Mira Okafor\r\n\r\nMost of what we read arrives in pieces, and reading well asks for a page that stays "
        "still.\r\n\r\n## What a calm page needs\r\n\r\nA few things help:\r\n- Plain paragraphs\r\n- A narrow "
        "column\r\n\r\nNone of this is new.";

    // Opens the reader on `content` and waits until it is drawn.
    void open(const QString& content = QString::fromUtf8(article))
    {
        showText(reader, QStringLiteral("Notes on Calm Reading"), content,
                 QStringLiteral("https://journal.example.net/notes/calm-reading"));
    }

    void click(QQuickItem* target)
    {
        const QPoint at = onScreen(target);
        pointer.moveTo(at.x(), at.y());
        pointer.pressButton(1);
        pointer.sync();
        QTest::qWait(0);
        pointer.releaseButton(1);
        pointer.sync();
    }
    QRgb pixel(int x, int y) { return readerWindow()->grabWindow().pixel(x, y); }

    TemporarySettings store;
    InstantTTSService tts{&store.settings};
    QTemporaryDir dataHome;
    NotesService notesStore{dataHome.path()};
    QuickReaderWindows windows{store.settings, tts, notesStore};
    std::unique_ptr<FocusReaderController> readerOwner = makeReader(windows, store.settings);
    FocusReaderController& reader = *readerOwner;
};

// An article the backend fetched, with its CRLF line ends, tabs, hard wraps, byline, heading and
// list, is shown as clean paragraphs.
TEST_F(QuickReaderWindowsTest, FetchedArticleIsShownAsParagraphs)
{
    signIn();
    APIService api(network, *auth, backend.baseUrl());
    const auto fetched = finish(api.fetchURLContent(QStringLiteral("https://journal.example.net/notes/calm-reading")));
    ASSERT_TRUE(fetched.succeeded());
    const ContentItem& article = *fetched.value;
    ASSERT_TRUE(article.rawText && article.rawText->contains("\r\n"));
    reader.show(article.title, *article.rawText, article.sourceUrl, article.id);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(readerWindow(), 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("paragraph_0") != nullptr; }, 10000));

    EXPECT_EQ(item("articleTitle")->property("text").toString(), "Notes on Calm Reading");
    EXPECT_EQ(item("sourceLink")->property("text").toString(), "journal.example.net");
    QStringList shown;
    for (int i = 0; item("paragraph_" + QString::number(i)); ++i)
        shown.append(item("paragraph_" + QString::number(i))->property("text").toString());
    ASSERT_EQ(shown.size(), 8) << qPrintable(shown.join('\n'));
    EXPECT_EQ(shown[0], "By Mira Okafor");
    EXPECT_TRUE(shown[1].startsWith("Most of what we read arrives in pieces: a paragraph here, a headline there, a "
                                    "notification"));
    EXPECT_EQ(shown[2], "What a calm page needs");
    EXPECT_GE(item("paragraph_2")->property("font").value<QFont>().weight(), QFont::DemiBold);
    EXPECT_EQ(shown.mid(4, 3), QStringList({"Plain paragraphs without sidebars", "A column narrow enough to follow each line",
                                            "Type large enough to read without leaning in"}));
    EXPECT_GT(item("paragraph_4")->x(), item("paragraph_3")->x());
    EXPECT_EQ(pixel(5, readerWindow()->height() / 2), QColor(Qt::white).rgb());
}

TEST_F(QuickReaderWindowsTest, ShowsTitleSourceHeadingAndBullets)
{
    store.settings.setFocusReaderTheme(FocusReaderTheme::Sepia);
    open();
    EXPECT_EQ(item("articleTitle")->property("text").toString(), "Notes on Calm Reading");
    EXPECT_EQ(item("sourceLink")->property("text").toString(), "journal.example.net");
    const QStringList expected{"By Mira Okafor",
                               "Most of what we read arrives in pieces, and reading well asks for a page that stays still.",
                               "What a calm page needs", "A few things help:", "Plain paragraphs", "A narrow column",
                               "None of this is new."};
    for (int i = 0; i < expected.size(); ++i) {
        QQuickItem* paragraph = item("paragraph_" + QString::number(i));
        ASSERT_TRUE(paragraph) << i;
        EXPECT_EQ(paragraph->property("text").toString(), expected[i]);
    }
    EXPECT_GE(item("paragraph_2")->property("font").value<QFont>().weight(), QFont::DemiBold);
    EXPECT_EQ(item("paragraph_0")->property("font").value<QFont>().weight(), QFont::Normal);
    // Bullet rows stand in from the column's edge by their bullet.
    EXPECT_GT(item("paragraph_4")->x(), 0);
    EXPECT_EQ(item("paragraph_3")->x(), 0);
    EXPECT_EQ(item("readingStatistics")->property("text").toString(), QString::fromUtf8("37 words · 1 min read"));
    EXPECT_EQ(pixel(5, readerWindow()->height() / 2), ReaderPalette::backgroundColor(FocusReaderTheme::Sepia).rgb());
}

TEST_F(QuickReaderWindowsTest, FooterDotRecoloursAndStoresTheTheme)
{
    open();
    EXPECT_EQ(pixel(5, readerWindow()->height() / 2), QColor(Qt::white).rgb());
    click(item("themeDot_dark"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.settings.focusReaderTheme() == FocusReaderTheme::Dark; }, 10000));
    EXPECT_EQ(store.defaults.string(QStringLiteral("focusReaderTheme")), "dark");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return pixel(5, readerWindow()->height() / 2) == ReaderPalette::backgroundColor(FocusReaderTheme::Dark).rgb();
    }, 10000));
    EXPECT_EQ(item("paragraph_1")->property("color").value<QColor>(), ReaderPalette::textColor(FocusReaderTheme::Dark));
}

// Escape closes the reader from our own main window, and that window never sees the key.
TEST_F(QuickReaderWindowsTest, EscapeInTheMainWindowClosesTheReaderOnly)
{
    KeySpyWindow main;
    main.resize(300, 200);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, 10000));
    auto focusMain = [&] {
        main.requestActivate();
        return QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &main; }, 10000);
    };

    open();
    ASSERT_TRUE(focusMain());
    {
        HeldKeys escape({XK_Escape}, 150);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reader.isShowing(); }, 10000));
    }
    QTest::qWait(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !readerWindow(); }, 10000));
    EXPECT_EQ(main.presses, 0);

    // With no reader open, Escape is the main window's.
    ASSERT_TRUE(focusMain());
    { HeldKeys escape({XK_Escape}, 150); }
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.presses == 1; }, 10000));
}

// With the reader's menu open, Escape closes the menu and the reader stays; the next Escape
// closes the reader.
TEST_F(QuickReaderWindowsTest, EscapeClosesTheReadersMenuBeforeTheReader)
{
    open();
    QObject* menu = findUnder<QObject>(readerWindow(), QStringLiteral("aiActionsMenu"));
    ASSERT_TRUE(menu);
    readerWindow()->requestActivate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == readerWindow(); }, 10000));
    click(waitForItem("aiActionsButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 10000));
    { HeldKeys escape({XK_Escape}, 150); }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->property("opened").toBool(); }, 10000));
    EXPECT_TRUE(reader.isShowing()) << "the reader under the menu stays";
    { HeldKeys escape({XK_Escape}, 150); }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reader.isShowing(); }, 10000));
}

TEST_F(QuickReaderWindowsTest, EscapeInAnotherApplicationClosesTheReaderALittleLater)
{
    open();
    TextFieldProcess field;
    ASSERT_TRUE(field.isReady());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == nullptr; }, 10000));
    { HeldKeys escape({XK_Escape}, 150); }
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler.pendingCount() > 0; }, 10000));
    EXPECT_TRUE(reader.isShowing());
    scheduler.runPending();
    EXPECT_FALSE(reader.isShowing());
}

// The window manager's close button sends WM_DELETE_WINDOW; the reader closes through `close`.
TEST_F(QuickReaderWindowsTest, WindowManagerCloseGoesThroughClose)
{
    open();
    LogCapture log;
    XcbConnection x;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(readerWindow()->winId());
    message.type = x.atom("WM_PROTOCOLS");
    message.data.data32[0] = x.atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x.get(), false, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    x.sync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reader.isShowing(); }, 10000));
    EXPECT_TRUE(log.contains("[FocusReader] Closed"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !readerWindow(); }, 10000));

    // The next Escape in the program is the program's again: nothing consumes it.
    EXPECT_FALSE(reader.isShowing());
}

TEST_F(QuickReaderWindowsTest, PlacementAndMinimumSize)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    open();
    QRect frame = readerWindow()->frameGeometry();
    EXPECT_EQ(frame.size(), QSize(1200, 800));
    EXPECT_EQ(frame.center(), available.center());

    // What a window manager reads: WM_NORMAL_HINTS, whose 6th and 7th words are the minimum size.
    XcbConnection x;
    const QByteArray hints =
        x.property(xcb_window_t(readerWindow()->winId()), XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
    ASSERT_GE(hints.size(), 7 * 4);
    const auto* words = reinterpret_cast<const uint32_t*>(hints.constData());
    EXPECT_EQ(words[5], 600u);
    EXPECT_EQ(words[6], 400u);

    store.settings.setFocusReaderFullViewport(true);
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return readerWindow()->frameGeometry() == available; }, 10000))
        << qPrintable(QString("%1,%2 %3x%4").arg(readerWindow()->frameGeometry().x()).arg(readerWindow()->frameGeometry().y())
                          .arg(readerWindow()->frameGeometry().width()).arg(readerWindow()->frameGeometry().height()));
}

// A drag selects within a paragraph; Right Ctrl+C copies it, and the selection is offered as PRIMARY.
TEST_F(QuickReaderWindowsTest, DragSelectsAndCopies)
{
    open();
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    QGuiApplication::clipboard()->clear(QClipboard::Selection);
    QQuickItem* paragraph = item("paragraph_1");
    const QPoint from = onScreen(paragraph, QPointF(2, 5));
    const QPoint to = onScreen(paragraph, QPointF(paragraph->width() / 2, 5));
    pointer.moveTo(from.x(), from.y());
    pointer.pressButton(1);
    pointer.sync();
    for (int step = 1; step <= 10; ++step) {
        QTest::qWait(10);
        pointer.moveTo(from.x() + (to.x() - from.x()) * step / 10, from.y());
        pointer.sync();
    }
    QTest::qWait(10);
    pointer.releaseButton(1);
    pointer.sync();
    // The selection is offered as PRIMARY once the button is up.
    auto selection = [&] { return paragraph->property("selectedText").toString(); };
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QString primary = QGuiApplication::clipboard()->text(QClipboard::Selection);
        return !primary.isEmpty() && primary == selection();
    }, 10000)) << qPrintable(selection());
    const QString selected = selection();
    EXPECT_GE(selected.size(), 20);
    EXPECT_TRUE(QString("Most of what we read arrives in pieces").startsWith(selected.left(20))) << qPrintable(selected);

    { HeldKeys copy({XK_Control_R, XK_c}, 150); }
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text(QClipboard::Clipboard) == selected; }, 10000));
}

TEST_F(QuickReaderWindowsTest, ListenReadsTheRawText)
{
    const QString content = QString::fromUtf8(article);
    open(content);
    click(item("listenButton"));
    // The engine here has no outputs: that the read starts with the whole raw text is the point.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        clock->runPending();
        return tts.isLoading();
    }, 10000));
    EXPECT_EQ(tts.currentTextOrEmpty(), content);
}

TEST_F(QuickReaderWindowsTest, ToolbarHidesWhenThePointerLeaves)
{
    open();
    QQuickItem* toolbar = item("readerToolbar");
    EXPECT_TRUE(toolbar->isVisible());
    const QPoint inside = onScreen(item("paragraph_0"));
    pointer.moveTo(inside.x(), inside.y());
    pointer.sync();
    QTest::qWait(50);
    pointer.moveTo(2, 2);
    pointer.sync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toolbar->isVisible(); }, 10000));
    pointer.moveTo(inside.x(), inside.y());
    pointer.sync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return toolbar->isVisible(); }, 10000));

    // With a panel open it stays.
    readerView()->setShowSettings(true);
    pointer.moveTo(2, 2);
    pointer.sync();
    QTest::qWait(100);
    EXPECT_TRUE(toolbar->isVisible());
}

// Odd text and odd stored settings are drawn within the window, and the settings stay as stored.
TEST_F(QuickReaderWindowsTest, OddInputIsDrawnWithinBounds)
{
    store.settings.setFocusReaderFontSize(100000);
    store.settings.setFocusReaderMaxWidth(0);
    store.settings.setFocusReaderLineSpacing(-1);
    const QString token(200'000, u'x');
    const QString hebrew = QString::fromUtf8("שלום עולם.");
    open(token + "\n\n" + QString(1'000'000, u'y') + QChar(0) + "\n\n" + hebrew);
    auto* column = qobject_cast<QQuickItem*>(item("articleColumn"));
    QQuickItem* first = item("paragraph_0");
    EXPECT_GT(first->width(), 0);
    EXPECT_LE(first->mapToItem(column, QPointF(first->width(), 0)).x(), column->width());
    const int size = first->property("font").value<QFont>().pixelSize();
    EXPECT_LE(size, 72);
    EXPECT_GT(first->height(), size * 10);

    // The rows beyond the first screen join once a frame has shown the text.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QMetaObject::invokeMethod(column, "positionViewAtEnd");
            const QQuickItem* last = item("paragraph_" + QString::number(column->property("count").toInt() - 1));
            return last && last->property("text").toString() == hebrew;
        },
        10000));
    EXPECT_EQ(store.settings.focusReaderFontSize(), 100000);
    EXPECT_EQ(store.settings.focusReaderMaxWidth(), 0);
    EXPECT_EQ(store.settings.focusReaderLineSpacing(), -1);
}

} // namespace

// The reader's notes through its window: typed with held keys, clicked and hovered with the pointer.
class ReaderNotesWindowTest : public QuickReaderWindowsTest {
protected:
    void type(const QString& text)
    {
        for (const QChar c : text) {
            const xcb_keysym_t keysym = c == u' '    ? XK_space
                                        : c == u'\n' ? XK_Return
                                                     : xcb_keysym_t(XK_a + (c.unicode() - u'a'));
            pointer.hold({keysym}, 100);
        }
    }
    // Opens the Add Note card from the toolbar and waits until its editor takes the keys.
    void openCard(const QString& button = QStringLiteral("addNoteButton"))
    {
        // The toolbar shows while the pointer is over the window.
        moveOnto(item("articleColumn"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return item("readerToolbar")->isVisible(); }, 10000));
        pressButton(item(button));
        ASSERT_TRUE(QTest::qWaitFor([&] { return item("noteEditor") && item("noteEditor")->hasActiveFocus(); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == readerWindow(); }, 10000));
    }
    QString editorText()
    {
        QQuickItem* editor = item("noteEditor");
        return editor ? editor->property("text").toString() : QStringLiteral("<no editor>");
    }
    // Waits for `condition`, letting the store's later turns run on the test's clock meanwhile.
    bool settles(const std::function<bool()>& condition)
    {
        return QTest::qWaitFor([&] {
            clock->runPending();
            return condition();
        }, 10000);
    }
    bool cardClosed() { return item("addNoteSheet") == nullptr; }
    QString noteFilePath(const QString& id) const
    {
        return notesStore.notesDirectory() + u'/' + id + QStringLiteral(".json");
    }
    // Points at a button until it shows it is under the pointer, then clicks it, as a person does.
    void pressButton(QQuickItem* button)
    {
        moveOnto(button);
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->property("hovered").toBool(); }, 10000));
        click(button);
    }
    void moveOnto(QQuickItem* target)
    {
        const QPoint at = onScreen(target);
        pointer.moveTo(at.x(), at.y());
        pointer.sync();
    }
};

TEST_F(ReaderNotesWindowTest, SavedNotesHeadTheListAndTheTrashDeletesUnderThePointer)
{
    open();
    ASSERT_NO_FATAL_FAILURE(openCard());
    type(QStringLiteral("  calm\npages \n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editorText() == "  calm\npages \n"; }, 10000));
    pressButton(item("saveNoteButton"));
    ASSERT_TRUE(settles([&] { return cardClosed() && notesStore.notes().size() == 1; }));
    const Note first = notesStore.notes().first();
    EXPECT_EQ(first.content, "calm\npages");
    EXPECT_EQ(first.contentId, "c1");
    EXPECT_EQ(first.contentTitle, "Notes on Calm Reading");
    EXPECT_EQ(first.sourceURL, "https://journal.example.net/notes/calm-reading");
    EXPECT_TRUE(QFile::exists(noteFilePath(first.id)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("notesButton")->property("count").toString() == "1"; }, 10000));

    pressButton(item("notesButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("noteCard_" + first.id) != nullptr; }, 10000));
    QQuickItem* firstCard = item("noteCard_" + first.id);
    EXPECT_EQ(QuickWindowHost::find(firstCard, "noteDate")->property("text").toString(), ReaderNotesModel::dateText(first.createdAt));

    // A second note from the panel's "plus" goes on top; the panel stays open under the card.
    ASSERT_NO_FATAL_FAILURE(openCard(QStringLiteral("notesAddButton")));
    type(QStringLiteral("later"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editorText() == "later"; }, 10000));
    pressButton(item("saveNoteButton"));
    ASSERT_TRUE(settles([&] { return cardClosed() && notesStore.notes().size() == 2; }));
    const Note second = notesStore.notes().first();
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("noteCard_" + second.id) != nullptr; }, 10000));
    firstCard = item("noteCard_" + first.id);
    QQuickItem* secondCard = item("noteCard_" + second.id);
    EXPECT_LT(secondCard->y(), firstCard->y());
    EXPECT_EQ(item("notesButton")->property("count").toString(), "2");

    // The trash shows on the card under the pointer only, and one click deletes that note.
    QQuickItem* firstTrash = QuickWindowHost::find(firstCard, "noteTrash");
    QQuickItem* secondTrash = QuickWindowHost::find(secondCard, "noteTrash");
    EXPECT_FALSE(firstTrash->isVisible());
    moveOnto(firstCard);
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstTrash->isVisible(); }, 10000));
    EXPECT_FALSE(secondTrash->isVisible());
    pressButton(firstTrash);
    ASSERT_TRUE(settles([&] { return item("noteCard_" + first.id) == nullptr; }));
    EXPECT_FALSE(QFile::exists(noteFilePath(first.id)));
    EXPECT_EQ(item("notesButton")->property("count").toString(), "1");

    // A theme change recolours the open panel and its cards.
    readerView()->setTheme(QStringLiteral("dark"));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return item("notesColumn")->property("color").value<QColor>() == ReaderPalette::backgroundColor(FocusReaderTheme::Dark);
    }, 10000));
    EXPECT_EQ(QuickWindowHost::find(item("noteCard_" + second.id), "noteText")->property("color").value<QColor>().rgb(),
              ReaderPalette::textColor(FocusReaderTheme::Dark).rgb());

    // A new store and a new reader after a restart list what is left.
    reader.close();
    NotesService restarted(dataHome.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !restarted.isLoading(); }, 10000));
    EXPECT_EQ(restarted.notesForContent(QStringLiteral("c1")).size(), 1);
}

// "xmark" and the backdrop keep the draft; Cancel clears it; a blank draft cannot be saved.
TEST_F(ReaderNotesWindowTest, ClosingTheCardKeepsOrClearsTheDraft)
{
    open();
    ASSERT_NO_FATAL_FAILURE(openCard());
    type(QStringLiteral("  \n "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editorText() == "  \n "; }, 10000));
    EXPECT_FALSE(item("saveNoteButton")->isEnabled());
    type(QStringLiteral("keep"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("saveNoteButton")->isEnabled(); }, 10000));

    pressButton(item("addNoteCloseButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardClosed(); }, 10000));
    ASSERT_NO_FATAL_FAILURE(openCard());
    EXPECT_EQ(editorText(), "  \n keep");

    QQuickItem* backdrop = item("addNoteBackdrop");
    const QPoint corner = onScreen(backdrop, QPointF(10, backdrop->height() - 10));
    pointer.moveTo(corner.x(), corner.y());
    pointer.pressButton(1);
    pointer.sync();
    QTest::qWait(0);
    pointer.releaseButton(1);
    pointer.sync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardClosed(); }, 10000));
    ASSERT_NO_FATAL_FAILURE(openCard());
    EXPECT_EQ(editorText(), "  \n keep");

    pressButton(item("addNoteCancelButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardClosed(); }, 10000));
    ASSERT_NO_FATAL_FAILURE(openCard());
    EXPECT_EQ(editorText(), "");
    EXPECT_TRUE(notesStore.notes().isEmpty());
}

// With the notes folder replaced by a plain file nothing can be written: the card stays open with
// the draft and a line saying so, and nothing is listed.
TEST_F(ReaderNotesWindowTest, NoteThatCannotBeWrittenKeepsTheCardOpen)
{
    ASSERT_TRUE(QDir(notesStore.notesDirectory()).removeRecursively());
    QFile blocker(notesStore.notesDirectory());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    open();
    ASSERT_NO_FATAL_FAILURE(openCard());
    type(QStringLiteral("lost"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editorText() == "lost"; }, 10000));
    pressButton(item("saveNoteButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("noteSaveError")->isVisible(); }, 10000));
    QTest::qWait(0);
    EXPECT_FALSE(cardClosed());
    EXPECT_EQ(editorText(), "lost");
    EXPECT_TRUE(notesStore.notes().isEmpty());
    EXPECT_EQ(item("notesButton")->property("count").toString(), "");

    type(QStringLiteral("s"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !item("noteSaveError")->isVisible(); }, 10000));
}

// A reader on a text without a library id lists none of the notes of other texts.
TEST_F(ReaderNotesWindowTest, ReaderWithoutContentIdShowsNoNotesYet)
{
    Note other;
    other.id = Text::newUuidText();
    other.content = QStringLiteral("about c1");
    other.contentId = QStringLiteral("c1");
    ASSERT_TRUE(notesStore.saveNote(other));
    notesStore.insertNote(other);

    reader.show(QStringLiteral("Pasted"), QString::fromUtf8(article), std::nullopt, std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("paragraph_0") != nullptr; }, 10000));
    pressButton(item("notesButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("notesEmpty") && item("notesEmpty")->isVisible(); }, 10000));
    EXPECT_EQ(item("notesButton")->property("count").toString(), "");
}

// A note of a megabyte shows its start, so that the panel opens at once; "Show more" shows it
// whole: its card grows with the wrapped text and nothing is cut.
TEST_F(ReaderNotesWindowTest, MegabyteNoteShowsItsStartAndUnfoldsWhole)
{
    Note huge;
    huge.id = Text::newUuidText();
    huge.content = QStringLiteral("calm pages help reading ").repeated(44'000) + QStringLiteral("end");
    huge.contentId = QStringLiteral("c1");
    ASSERT_TRUE(notesStore.saveNote(huge));
    notesStore.insertNote(huge);

    open();
    pressButton(item("notesButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("noteCard_" + huge.id) != nullptr; }, 30000));
    QQuickItem* card = item("noteCard_" + huge.id);
    QQuickItem* text = QuickWindowHost::find(card, "noteText");
    EXPECT_EQ(text->property("text").toString(), Text::preview(huge.content));
    pressButton(QuickWindowHost::find(card, "noteExpand"));
    // The card takes its new height once the window lays it out again.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return text->property("text").toString() == huge.content && card->height() >= text->height(); }, 30000));
    EXPECT_FALSE(text->property("truncated").toBool());
    EXPECT_GT(text->property("lineCount").toInt(), 1000);
}
