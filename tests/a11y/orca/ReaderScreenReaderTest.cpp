// What a blind user hears of the focus reader: Orca, the desktop's screen reader, runs on the
// test session beside the reader window and says the article as it is asked to by its own keys.
#include <QTest>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "support/AccessibilityBus.h"
#include "support/ReaderScreenFixture.h"
#include "support/ScreenReader.h"

namespace {

class ReaderScreenReaderTest : public ReaderScreenFixture {
protected:
    void SetUp() override
    {
        REQUIRE_ACCESSIBILITY_BUS();
        ASSERT_NO_FATAL_FAILURE(ReaderScreenFixture::SetUp());
    }
};

// Say-all (the keypad's plus) on the article reads it through from its title, a paragraph or a
// heading at a time, in the order of the text.
TEST_F(ReaderScreenReaderTest, SayAllReadsTheArticleInOrder)
{
    ScreenReader orca;
    ASSERT_TRUE(orca.isOn()) << qPrintable(orca.diagnostics());

    ASSERT_NO_FATAL_FAILURE(showText(reader, QStringLiteral("Notes on Calm Reading"),
                                     QStringLiteral("A calm page to read slowly.\n\nWhy It Helps\n\n"
                                                    "The eyes rest between the lines."),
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

    from = orca.mark();
    pointer.hold({XK_KP_Add}, 150);
    ASSERT_TRUE(orca.hears(QStringLiteral("The eyes rest between the lines."), from));
    const QStringList said = orca.heard().mid(from);
    const QStringList article{QStringLiteral("Notes on Calm Reading"), QStringLiteral("A calm page to read slowly."),
                              QStringLiteral("Why It Helps"), QStringLiteral("The eyes rest between the lines.")};
    qsizetype at = 0;
    for (const QString& line : article) {
        at = said.indexOf(line, at);
        EXPECT_GE(at, 0) << "not heard in its place: " << qPrintable(line) << "\nheard:\n" << qPrintable(said.join('\n'));
        if (at < 0)
            break;
    }
}

} // namespace
