// How much the program tells assistive tools for one action, as a screen reader receives it on
// the accessibility bus: a screen reader takes each event in turn, and one that comes in a flood
// falls behind and drops what matters, or ends.
#include <QTest>
#include <gtest/gtest.h>

#include "support/AccessibilityBus.h"
#include "support/AccessibilityEvents.h"
#include "support/AccessibleTree.h"
#include "support/LongTexts.h"
#include "support/ReaderScreenFixture.h"

namespace {

class ReaderEventCountsTest : public ReaderScreenFixture {
protected:
    void SetUp() override
    {
        REQUIRE_ACCESSIBILITY_BUS();
        ASSERT_NO_FATAL_FAILURE(ReaderScreenFixture::SetUp());
    }
};

// Opening a long read (24,000 words) says that the article is there, not each paragraph of it
// one by one; every event has the form AT-SPI's client reads. Such an opening once sent about
// 1,600 children-changed signals in a form Orca rejects, and some dozens of them ended Orca.
TEST_F(ReaderEventCountsTest, OpeningALongArticleSendsFewEventsAllWellFormed)
{
    const QString address = AccessibilityBus::forThisProgram().address();
    AccessibilityEvents events(address);
    ASSERT_TRUE(events.isListening());

    ASSERT_NO_FATAL_FAILURE(showText(reader, QStringLiteral("A Long Read"), LongTexts::article(24000), source));
    settle();
    const std::optional<QList<AccessibleNode>> tree = walkOwnAccessibleTree(address);
    ASSERT_TRUE(tree && !tree->isEmpty());
    ASSERT_TRUE(events.catchUpWith(tree->constFirst().service));

    const QString sent = AccessibilityEvents::describe(events.counts());
    RecordProperty("events", sent.toStdString());
    EXPECT_LT(events.total(), 200) << qPrintable(sent);
    EXPECT_LT(events.counts().value(QStringLiteral("ChildrenChanged:add")), 20) << qPrintable(sent);
    EXPECT_TRUE(events.misshapen().isEmpty()) << events.misshapen().size() << " misshapen, first "
                                              << qPrintable(events.misshapen().value(0));
}

// A reader opened while its text is fetched tells of its loading screen first: the reading layout
// that will replace it sends nothing while it is not shown. A busy screen reader takes each event in
// turn before it gets to the screen's focus; some twenty of them from the hidden layout (its
// toolbar's names, its theme dots' states, its menu) once made it say the loading message ten
// seconds late, and a shorter load never.
TEST_F(ReaderEventCountsTest, ALoadingReaderTellsOfItsLoadingScreenFirst)
{
    const QString address = AccessibilityBus::forThisProgram().address();
    AccessibilityEvents events(address);
    ASSERT_TRUE(events.isListening());
    ASSERT_TRUE(events.waitUntilThisProgramSends());

    const FocusReaderController::LoadId load = reader.showLoading(source, QStringLiteral("Preparing your reading..."));
    ASSERT_TRUE(readerWindow());
    ASSERT_TRUE(QTest::qWaitFor([] { return item("loadingView") && item("loadingView")->hasActiveFocus(); }, 10000));
    ASSERT_TRUE(waitForFirstFrame());
    EXPECT_FALSE(item("readingLayout"));
    const std::optional<QList<AccessibleNode>> tree = walkOwnAccessibleTree(address);
    ASSERT_TRUE(tree && !tree->isEmpty());
    ASSERT_TRUE(events.catchUpWith(tree->constFirst().service));

    const QStringList sent = events.inOrder();
    const qsizetype focus = sent.indexOf(QStringLiteral("StateChanged:focused"));
    ASSERT_GE(focus, 0) << qPrintable(sent.join(", "));
    RecordProperty("events", sent.join(", ").toStdString());
    // The screen's own: the names of its message, host and hint, each shown, and the screen's
    // name and description; the hidden layout once sent some twenty more.
    EXPECT_LE(focus, 12) << "before the loading screen's focus: " << qPrintable(sent.mid(0, focus).join(", "));
    EXPECT_LE(sent.size(), 24) << qPrintable(sent.join(", "));

    // The text, when it comes, brings the reading layout.
    reader.contentLoaded(QStringLiteral("Notes"), QStringLiteral("The text at last."), std::nullopt, load);
    EXPECT_TRUE(waitForItem("paragraph_0"));
}

} // namespace
