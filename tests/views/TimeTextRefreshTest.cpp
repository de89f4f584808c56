// When a list's times are read again: at once on coming on screen, then each minute of the
// program's clock, and never while off screen.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "support/VirtualScheduler.h"
#include "views/TimeTextRefresh.h"

namespace {

TEST(TimeTextRefreshTest, DueOnShowingThenEachMinuteOnlyWhileOnScreen)
{
    ScopedScheduler clock;
    TimeTextRefresh refresh;
    QSignalSpy due(&refresh, &TimeTextRefresh::due);
    clock->advance(10 * 60'000);
    EXPECT_EQ(due.size(), 0) << "off screen";

    refresh.setOnScreen(true);
    EXPECT_EQ(due.size(), 1) << "time passed unseen";
    refresh.setOnScreen(true);
    clock->advance(59'999);
    EXPECT_EQ(due.size(), 1);
    clock->advance(1);
    EXPECT_EQ(due.size(), 2);
    clock->advance(23 * 60'000);
    EXPECT_EQ(due.size(), 25);

    refresh.setOnScreen(false);
    clock->advance(60 * 60'000);
    EXPECT_EQ(due.size(), 25);
    EXPECT_EQ(clock->pendingCount(), 0);
}

} // namespace
