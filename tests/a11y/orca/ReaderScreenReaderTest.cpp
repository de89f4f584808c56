// What a blind user hears of the focus reader: Orca, the desktop's screen reader, runs on the
// test session beside the reader window and says the article as it is asked to by its own keys.
#include <QTest>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/linux/QuickReaderWindows.h"
#include "reader/FocusReaderController.h"
#include "services/NotesService.h"
#include "support/AccessibilityBus.h"
#include "support/ReaderScreenFixture.h"
#include "support/ScreenReader.h"
#include "support/TaskOutcome.h"
#include "support/UniversalActionFixture.h"

namespace {

class ReaderScreenReaderTest : public ReaderScreenFixture {
protected:
    void SetUp() override
    {
        REQUIRE_ACCESSIBILITY_BUS();
        ASSERT_NO_FATAL_FAILURE(ReaderScreenFixture::SetUp());
    }

    struct Step {
        QList<xcb_keysym_t> keys;
        QString said;
    };
    // Presses each step's keys as a person does, once the last step was heard, and checks that
    // the screen reader says the step's words.
    void pressToHear(const ScreenReader& orca, const QList<Step>& steps)
    {
        for (const Step& step : steps) {
            const qsizetype from = orca.mark();
            pointer.hold(step.keys, 150);
            EXPECT_TRUE(orca.hears(step.said, from)) << qPrintable(step.said);
            settle();
        }
    }
};

// Say-all (the keypad's plus) on the article reads it through, a paragraph or a heading at a
// time in the order of the text, from wherever the keys left the caret: the top, a heading
// reached by H, Shift+H or an arrow, each said as a heading, or the title reached by Home.
TEST_F(ReaderScreenReaderTest, SayAllReadsOnToTheEndFromWhereTheKeysLeftIt)
{
    ScreenReader orca;
    ASSERT_TRUE(orca.isOn()) << qPrintable(orca.diagnostics());

    ASSERT_NO_FATAL_FAILURE(showText(reader, QStringLiteral("Notes on Calm Reading"),
                                     QStringLiteral("A calm page to read slowly.\n\nWhy It Helps\n\n"
                                                    "The eyes rest between the lines.\n\nWhere To Begin\n\n"
                                                    "Begin with one page a day."),
                                     source));
    settle();
    readerWindow()->requestActivate();
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::focusWindow() == readerWindow(); }, 10000));
    // The keys are with the text. A user who has heard only the window's name goes to the next
    // stop (the theme swatches) and back; Orca names the text as it comes into focus.
    qsizetype from = orca.mark();
    pointer.hold({XK_Tab}, 150);
    ASSERT_TRUE(orca.hears(QStringLiteral("theme"), from));
    from = orca.mark();
    pointer.hold({XK_Shift_L, XK_Tab}, 150);
    ASSERT_TRUE(orca.hears(QStringLiteral("Notes on Calm Reading"), from));

    const QStringList article{QStringLiteral("Notes on Calm Reading"), QStringLiteral("A calm page to read slowly."),
                              QStringLiteral("Why It Helps"), QStringLiteral("The eyes rest between the lines."),
                              QStringLiteral("Where To Begin"), QStringLiteral("Begin with one page a day.")};
    // Each say-all ends on the last paragraph, where Orca leaves the caret once it has said it
    // and where the next keys start from.
    const struct {
        QList<Step> steps;
        qsizetype readFrom;
    } cases[] = {
        {{}, 0},
        {{{{XK_Shift_L, XK_h}, QStringLiteral("Where To Begin heading")}}, 4},
        {{{{XK_Home}, QStringLiteral("Notes on Calm Reading heading")}}, 0},
        {{{{XK_Up}, QStringLiteral("Where To Begin heading")},
          {{XK_Up}, QStringLiteral("The eyes rest between the lines.")},
          {{XK_Up}, QStringLiteral("Why It Helps heading")}}, 2},
        {{{{XK_Home}, QStringLiteral("Notes on Calm Reading heading")},
          {{XK_h}, QStringLiteral("Why It Helps heading")}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.readFrom);
        pressToHear(orca, c.steps);
        from = orca.mark();
        const qsizetype ended = orca.sayAllsEnded();
        pointer.hold({XK_KP_Add}, 150);
        ASSERT_TRUE(orca.hears(article.constLast(), from));
        ASSERT_TRUE(QTest::qWaitFor([&] { return orca.sayAllsEnded() > ended; }, 60000));
        const QStringList said = orca.heard().mid(from);
        qsizetype at = 0;
        for (const QString& line : article.mid(c.readFrom)) {
            at = said.indexOf(line, at);
            EXPECT_GE(at, 0) << "not heard in its place: " << qPrintable(line) << "\nheard:\n" << qPrintable(said.join('\n'));
            if (at < 0)
                break;
        }
        // The document's name, the title, may be said as the say-all begins; the text before the
        // caret is not.
        for (const QString& before : article.mid(1, std::max<qsizetype>(0, c.readFrom - 1)))
            EXPECT_FALSE(said.contains(before)) << "read before the caret: " << qPrintable(before);
    }
}

// A reader opened on an article still being fetched: the loading screen says its message and how
// to close; the text arriving is said by its title; the keys of a document then step through it
// by line, to its ends and from heading to heading, each step said; and the reading settings say
// each value they change to.
TEST_F(ReaderScreenReaderTest, FromTheLoadingScreenThroughTheTextByItsKeys)
{
    ScreenReader orca;
    ASSERT_TRUE(orca.isOn()) << qPrintable(orca.diagnostics());

    qsizetype from = orca.mark();
    const FocusReaderController::LoadId load = reader.showLoading(source, QStringLiteral("Finding a quiet moment..."));
    ASSERT_TRUE(readerWindow());
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::focusWindow() == readerWindow(); }, 10000));
    ASSERT_TRUE(waitForFirstFrame());
    EXPECT_TRUE(orca.hears(QStringLiteral("Finding a quiet moment..."), from));
    EXPECT_TRUE(orca.hears(QStringLiteral("Press ESC to close"), from));
    // Nothing of the text's layout, which is not there yet, comes first.
    for (const char* hidden : {"document", "Listen", "AI Actions", "Reading Settings", "theme"})
        EXPECT_FALSE(orca.heardSince(from).contains(QLatin1String(hidden))) << hidden << ": " << qPrintable(orca.heardSince(from));

    // The message replaced while the text is fetched is said once, as it comes.
    from = orca.mark();
    reader.setLoadingMessage(QStringLiteral("Removing distractions..."));
    EXPECT_TRUE(orca.hears(QStringLiteral("Removing distractions..."), from));
    const qsizetype replaced = from;
    from = orca.mark();
    reader.contentLoaded(QStringLiteral("Notes on Calm Reading"),
                         QStringLiteral("A calm page to read slowly.\n\nWhy It Helps\n\nThe eyes rest between the lines.\n\n"
                                        "Where To Begin\n\nBegin with one page a day."),
                         QStringLiteral("c1"), load);
    settle();
    EXPECT_TRUE(orca.hears(QStringLiteral("Notes on Calm Reading"), from));
    EXPECT_EQ(orca.heard().mid(replaced).filter(QStringLiteral("Removing distractions...")).size(), 1)
        << qPrintable(orca.heardSince(replaced));

    pressToHear(orca, {
        {{XK_Down}, QStringLiteral("A calm page to read slowly.")},
        // A heading an arrow reaches is said as one, as by its own key.
        {{XK_Down}, QStringLiteral("Why It Helps heading")},
        {{XK_Up}, QStringLiteral("A calm page to read slowly.")},
        {{XK_End}, QStringLiteral("Begin with one page a day.")},
        {{XK_Home}, QStringLiteral("Notes on Calm Reading heading")},
        {{XK_h}, QStringLiteral("Why It Helps heading")},
        {{XK_h}, QStringLiteral("Where To Begin heading")},
        {{XK_Down}, QStringLiteral("Begin with one page a day.")},
        {{XK_Shift_L, XK_h}, QStringLiteral("Where To Begin heading")},
        {{XK_Shift_L, XK_h}, QStringLiteral("Why It Helps heading")},
        {{XK_Down}, QStringLiteral("The eyes rest between the lines.")},
    });

    // The reading settings, from the keyboard: each change is said as the value it makes.
    pointer.hold({XK_Shift_L, XK_Tab}, 150);
    ASSERT_TRUE(QTest::qWaitFor([] { return item("readingSettingsButton")->hasActiveFocus(); }, 10000));
    from = orca.mark();
    pointer.hold({XK_space}, 150);
    ASSERT_TRUE(orca.hears(QStringLiteral("Smaller Text"), from));
    pressToHear(orca, {
        {{XK_space}, QStringLiteral("16pt")},
        {{XK_space}, QStringLiteral("14pt")},
        {{XK_Tab}, QStringLiteral("Larger Text")},
        {{XK_space}, QStringLiteral("16pt")},
        // A size this button has said before is said again.
        {{XK_Shift_L, XK_Tab}, QStringLiteral("Smaller Text")},
        {{XK_space}, QStringLiteral("14pt")},
        {{XK_Tab}, QStringLiteral("Larger Text")},
        {{XK_Tab}, QStringLiteral("Font")},
        {{XK_Down}, QStringLiteral("Palatino")},
        {{XK_Tab}, QStringLiteral("Line Spacing")},
        {{XK_Tab}, QStringLiteral("Content Width")},
        {{XK_Tab}, QStringLiteral("Light theme")},
        {{XK_Tab}, QStringLiteral("Sepia theme")},
        {{XK_space}, QStringLiteral("Sepia")},
    });
    // A click beside the card closes it, and the words the card said go with it unsaid (they
    // were once said as a bare "notification."); Tab goes on to the text.
    from = orca.mark();
    QQuickItem* backdrop = item("settingsBackdrop");
    ASSERT_TRUE(backdrop);
    const QPoint beside = backdrop->mapToGlobal(QPointF(20, 20)).toPoint();
    pointer.moveTo(beside.x(), beside.y());
    pointer.pressButton(1);
    pointer.sync();
    pointer.releaseButton(1);
    pointer.sync();
    ASSERT_TRUE(QTest::qWaitFor([] { return !item("settingsBackdrop"); }, 10000));
    pressToHear(orca, {{{XK_Tab}, QStringLiteral("Notes on Calm Reading read only document")}});
    EXPECT_FALSE(orca.heard().mid(from).contains(QStringLiteral("notification."))) << qPrintable(orca.heardSince(from));
}

// The context action that opens an article in the reader, against the local backend, with the
// reader's real windows beside the user's screen reader.
class ReaderFetchScreenReaderTest : public UniversalActionFixture, protected ReaderOnScreen {
protected:
    void SetUp() override
    {
        REQUIRE_ACCESSIBILITY_BUS();
        ASSERT_NO_FATAL_FAILURE(UniversalActionFixture::SetUp());
        opening = std::make_unique<UniversalActionService>(UniversalActionService::Collaborators{
            *api, engine, *store, hud, *shown, notifications, sounds, pasteboard, local.settings, *clock, *auth});
    }
    void TearDown() override { closeReader(*shown); }

    NotesService notes{local.dir.path()};
    QuickReaderWindows readerWindows{local.settings, engine, notes};
    std::unique_ptr<FocusReaderController> shown = makeReader(readerWindows, local.settings);
    std::unique_ptr<UniversalActionService> opening;
};

// The backend refuses the article at once (422, a page it cannot read): the reader's window
// comes with the error already on it, and the error and how to close are what is said, not the
// text hidden under it.
TEST_F(ReaderFetchScreenReaderTest, AnArticleRefusedAtOnceIsSaid)
{
    ScreenReader orca;
    ASSERT_TRUE(orca.isOn()) << qPrintable(orca.diagnostics());

    const qsizetype from = orca.mark();
    auto reading = opening->readArticleInFocusMode(QUrl(QStringLiteral("https://unknown.example.org/x")));
    clock->advance(200);
    ASSERT_TRUE(finish(std::move(reading)).succeeded());
    ASSERT_EQ(opening->lastErrorDescription(), "Server error: 422");
    ASSERT_TRUE(shown->hasError());
    EXPECT_TRUE(orca.hears(QStringLiteral("Couldn't load this article. The page might not be accessible or doesn't "
                                          "contain readable text."), from));
    EXPECT_TRUE(orca.hears(QStringLiteral("Press ESC to close"), from));
    EXPECT_FALSE(orca.heardSince(from).contains(QStringLiteral("document"))) << qPrintable(orca.heardSince(from));
}

} // namespace
