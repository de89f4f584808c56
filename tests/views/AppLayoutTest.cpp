/*
 * Checks the app layout's confetti burst, its preview and calm reader, its profile letter and the
 * sidebar's page list. The confetti tests share a fixture whose virtual scheduler moves time by
 * exact milliseconds and whose seeded generator makes the draws repeat, so delays are tested at
 * their last millisecond without waiting. The other tests need no clock and build a plain layout
 * or call static functions.
 */
#include <QRandomGenerator>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <cmath>

#include "support/VirtualScheduler.h"
#include "views/AppLayout.h"
#include "views/ConfettiView.h"
#include "views/SidebarView.h"

namespace {

// Member order matters: the layout is built on the scheduler, and the confetti reference is bound
// to an object the layout hands out, so each needs the one declared before it.
struct AppLayoutTest : ::testing::Test {
    VirtualScheduler scheduler;
    AppLayout layout{scheduler};
    ConfettiView& confetti = *layout.confetti();
    QRandomGenerator random{34};

    void SetUp() override
    {
        confetti.setRandomSource([this] { return random.generateDouble(); });
        // The centre of this size, (600, 400), is where the burst test expects the pieces to
        // start.
        confetti.setSize(QSizeF(1200, 800));
    }
};

TEST_F(AppLayoutTest, CelebrateClosesThePopoverAndBurstsFromTheCentreForFourSeconds)
{
    layout.toggleNotifications();
    ASSERT_TRUE(layout.showNotifications());
    layout.celebrate();
    EXPECT_FALSE(layout.showNotifications());
    // The popover closes at once but the burst waits 200 ms: nothing is there at 199, and one
    // millisecond later all 120 pieces are.
    EXPECT_FALSE(layout.showConfetti());

    scheduler.advance(199);
    EXPECT_TRUE(confetti.pieces().isEmpty());
    scheduler.advance(1);
    ASSERT_TRUE(layout.showConfetti());
    ASSERT_EQ(confetti.pieces().size(), 120);

    const QList<QColor> palette = ConfettiView::palette();
    ASSERT_EQ(palette.size(), 11);
    QSet<int> shapes;
    QSet<QUuid> ids;
    for (const ConfettiPiece& piece : confetti.pieces()) {
        SCOPED_TRACE(piece.id.toString().toStdString());
        EXPECT_EQ(piece.x, 600);
        EXPECT_EQ(piece.y, 400);
        EXPECT_EQ(piece.opacity, 1);
        EXPECT_TRUE(palette.contains(piece.color));
        EXPECT_GE(piece.rotation, 0);
        EXPECT_LE(piece.rotation, 360);
        EXPECT_GE(piece.scale, 0.8);
        EXPECT_LE(piece.scale, 2.0);
        shapes.insert(piece.shapeType);
        ids.insert(piece.id);
        // The length of the flight is worked out again from its two end points, so the bounds of
        // 300 and 800 allow for rounding by 1e-9.
        const double distance = std::hypot(piece.targetX - piece.x, piece.targetY - piece.y);
        EXPECT_GE(distance, 300 - 1e-9);
        EXPECT_LE(distance, 800 + 1e-9);
        // Target rotation is measured from the starting angle: two to four full turns. Target
        // scale is likewise a share of the starting scale, so a piece of scale 2.0 ends between
        // 0.6 and 1.6.
        EXPECT_GE(piece.targetRotation - piece.rotation, 720);
        EXPECT_LE(piece.targetRotation - piece.rotation, 1440);
        EXPECT_GE(piece.targetScale / piece.scale, 0.3 - 1e-9);
        EXPECT_LE(piece.targetScale / piece.scale, 0.8 + 1e-9);
        EXPECT_GE(piece.delay, 0);
        EXPECT_LE(piece.delay, 0.1);
        EXPECT_GE(piece.duration, 1.5);
        EXPECT_LE(piece.duration, 3.0);
    }
    // With 120 draws from the fixed seed, all four shapes turn up and no id repeats.
    EXPECT_EQ(shapes, (QSet<int>{0, 1, 2, 3}));
    EXPECT_EQ(ids.size(), 120);

    // The spy is made after the burst has begun, so the one change it counts is the end. That end
    // comes 4000 ms after the burst, which is 4200 ms after celebrate.
    QSignalSpy ended(&layout, &AppLayout::showConfettiChanged);
    scheduler.advance(3999);
    EXPECT_EQ(confetti.pieces().size(), 120);
    scheduler.advance(1);
    EXPECT_TRUE(confetti.pieces().isEmpty());
    EXPECT_FALSE(layout.showConfetti());
    EXPECT_EQ(ended.size(), 1);
}

// The burst starts at 0 and must end at 4000 whatever is triggered in between. The second trigger
// and celebrate come at 2000, celebrate's own delay runs out at 2200, and the last 1800 ms reach
// 4000.
TEST_F(AppLayoutTest, ATriggerDuringABurstAddsNothingAndMovesNoEnd)
{
    layout.setShowConfetti(true);
    const QUuid first = confetti.pieces().first().id;
    scheduler.advance(2000);
    layout.setShowConfetti(true); // the sidebar header, clicked again
    layout.celebrate();
    scheduler.advance(200);
    EXPECT_EQ(confetti.pieces().size(), 120);
    // The count alone could not tell a restarted burst from the old one; the unchanged first id
    // does.
    EXPECT_EQ(confetti.pieces().first().id, first);
    scheduler.advance(1800);
    EXPECT_TRUE(confetti.pieces().isEmpty());
    EXPECT_FALSE(layout.showConfetti());
    // The ignored triggers must leave no timer behind, or a stale one could cut the next burst
    // short.
    EXPECT_EQ(scheduler.pendingCount(), 0);

    // Once over, the next trigger starts a new burst.
    layout.setShowConfetti(true);
    EXPECT_EQ(confetti.pieces().size(), 120);
}

TEST_F(AppLayoutTest, AnEmptyOverlayPutsEveryPieceAtTheOrigin)
{
    confetti.setSize(QSizeF(0, 0));
    layout.setShowConfetti(true);
    ASSERT_EQ(confetti.pieces().size(), 120);
    for (const ConfettiPiece& piece : confetti.pieces()) {
        EXPECT_EQ(piece.x, 0);
        EXPECT_EQ(piece.y, 0);
    }
    // A resize during the burst moves nothing.
    const ConfettiPiece before = confetti.pieces().first();
    confetti.setSize(QSizeF(900, 600));
    EXPECT_EQ(confetti.pieces().first().targetX, before.targetX);
}

TEST_F(AppLayoutTest, ExtremeDrawsStayInsideTheirRanges)
{
    // A draw of 1.0 lies just outside what generateDouble returns, and is the value that would
    // overrun a list: 1.0 times eleven colours is index 11, yet the last colour, 10, is expected.
    // In the same way the shape stays at 3, and the scale reaches exactly 2.0.
    for (double value : {0.0, 1.0}) {
        confetti.setRandomSource([value] { return value; });
        confetti.startConfetti(QSizeF(100, 100));
        const ConfettiPiece& piece = confetti.pieces().first();
        EXPECT_EQ(piece.color, ConfettiView::palette().at(value == 0 ? 0 : 10));
        EXPECT_EQ(piece.shapeType, value == 0 ? 0 : 3);
        EXPECT_EQ(piece.scale, value == 0 ? 0.8 : 2.0);
    }
}

TEST(AppLayoutPreviewTest, CalmModeReadsTheItemsTextAndClosesThePreviewFirst)
{
    const struct {
        std::optional<QString> title;
        std::optional<QString> cleanText;
        std::optional<QString> rawText;
        std::optional<QString> opened; // the reader's text, or no reader
        QString readerTitle;
    } cases[] = {
        {"Essay", "Clean words.", "Raw words.", "Clean words.", "Essay"},
        // An empty clean text would open an empty reader: the raw text is read instead.
        {"Essay", "", "Raw words.", "Raw words.", "Essay"},
        {std::nullopt, std::nullopt, "Raw words.", "Raw words.", "Untitled"},
        {"Essay", std::nullopt, std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        AppLayout layout;
        QStringList opened;
        layout.setCalmModeOpener(CalmModeOpener([&](const QString& title, const QString& content,
                                                     const std::optional<QString>& url, const QString& id) {
            // The check runs inside the opener, since after the call it could no longer be told
            // which came first.
            EXPECT_FALSE(layout.showsPreview()); // closed before the reader opens
            opened << title << content << url.value_or("") << id;
        }));
        ContentItem item;
        item.id = QStringLiteral("c-7");
        item.title = c.title;
        item.cleanText = c.cleanText;
        item.rawText = c.rawText;
        item.sourceUrl = QStringLiteral("https://example.com/essay");
        layout.showPreview(QVariant::fromValue(item));
        ASSERT_TRUE(layout.showsPreview());
        EXPECT_EQ(layout.previewTitle(), c.title.value_or("Untitled"));
        layout.readPreviewItemInCalmMode();
        EXPECT_FALSE(layout.showsPreview());
        // With neither text there is nothing to read: the opener is not called, although the
        // preview still closes.
        if (c.opened)
            EXPECT_EQ(opened, (QStringList{c.readerTitle, *c.opened, "https://example.com/essay", "c-7"}));
        else
            EXPECT_TRUE(opened.isEmpty());
    }

    // Anything but an item shows nothing.
    AppLayout layout;
    layout.showPreview(QVariant(QStringLiteral("c-7")));
    EXPECT_FALSE(layout.showsPreview());
}

// The letter is a whole character as a reader sees it, not one UTF-16 unit. Taking one unit would
// halve a surrogate pair, lose the accent of a decomposed letter or drop an emoji's skin tone.
// Only the base letter changes case, and a character without case stays as it is.
TEST(AppLayoutProfileTest, TheLetterIsTheEmailsFirstWholeCharacterUpperCased)
{
    const struct {
        QString email;
        QString letter;
    } cases[] = {
        {"ada@example.org", "A"},
        {"Zoe@example.org", "Z"},
        {"", ""},
        {QString::fromUtf8("\xF0\x9F\x98\x80x@example.org"), QString::fromUtf8("\xF0\x9F\x98\x80")},
        {QString::fromUtf8("e\xCC\x81mile@example.org"), QString::fromUtf8("E\xCC\x81")},
        {QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD@x.org"), QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppLayout::profileLetter(c.email), c.letter) << c.email.toStdString();

    AppLayout layout;
    EXPECT_FALSE(layout.hasProfileLetter()); // no session at all: the person symbol
}

TEST(SidebarTest, PagesInOrderWithTheirSymbolsAndTheBetaBadgeAfterTheLibrary)
{
    // Title, symbol and badge are joined into one line per page, so a single comparison covers
    // order, content and count.
    QStringList rows;
    for (const QVariant& page : SidebarView::pages()) {
        const QVariantMap map = page.toMap();
        rows << QStringLiteral("%1 %2 %3").arg(map["title"].toString(), map["icon"].toString(),
                    map["isBeta"].toBool() ? "beta" : "-");
    }
    EXPECT_EQ(rows, (QStringList{"Home house -", "Dictation mic.fill -", "Saved bookmark.fill -",
                        "Library books.vertical -", "Digests waveform beta", "Podcasts headphones beta"}));
    EXPECT_EQ(AppLayout::sidebarToggleHelp(true), "Collapse Sidebar");
    EXPECT_EQ(AppLayout::sidebarToggleHelp(false), "Expand Sidebar");
}

} // namespace
