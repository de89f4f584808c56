/*
 * Checks where a window is placed, using plain rectangles: centred over its parent, or in the work
 * area when there is none, then shifted so that window and frame fit inside.
 */
#include <gtest/gtest.h>

#include "views/WindowPlacement.h"

namespace {

const QRect workArea(0, 32, 1920, 1008);
const QMargins decoration(4, 28, 4, 4);

struct Case {
    const char* what;
    QSize size;
    QMargins frame;
    QRect parent;
    QRect expected;
};

TEST(WindowPlacementTest, CentredOverTheParentThenInsideTheWorkArea)
{
    // The work area ends at y = 32 + 1008 = 1040. A 600 high window therefore stops at 440, or at
    // 436 with a 4 pixel bottom frame. When it is too tall, the top edge wins: 32 + 28 = 60.
    const Case cases[] = {
        {"over its parent", {800, 600}, {}, {200, 100, 1200, 800}, {400, 200, 800, 600}},
        {"no parent: the work area's centre", {800, 600}, {}, {}, {560, 236, 800, 600}},
        {"the parent low: moved up to the bottom panel", {800, 600}, {}, {300, 700, 1200, 800}, {500, 440, 800, 600}},
        {"the parent high: moved down below the top bar", {400, 300}, {}, {100, 0, 600, 100}, {200, 32, 400, 300}},
        {"the parent past the right edge", {800, 600}, {}, {1700, 200, 400, 400}, {1120, 100, 800, 600}},
        {"the decoration counts", {800, 600}, decoration, {300, 700, 1200, 800}, {500, 436, 800, 600}},
        {"too tall: the title bar stays in", {600, 1200}, decoration, {0, 0, 1920, 1080}, {660, 60, 600, 1200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WindowPlacement::placed(c.size, c.frame, c.parent, workArea), c.expected);
    }
}

} // namespace
