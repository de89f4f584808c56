#include <QSignalSpy>
#include <gtest/gtest.h>

#include "reader/ReaderScroll.h"
#include "support/VirtualScheduler.h"

namespace {

constexpr double line = 30;
constexpr double page = 600;
constexpr double bottom = 10000;

// The glide of the reader's scroll keys on a virtual clock, a text 10000 high in a 600-high view.
class ReaderScrollTest : public ::testing::Test {
protected:
    bool press(int key, double at, int modifiers = Qt::NoModifier)
    {
        return scroll.press(key, modifiers, at, 0, bottom, page);
    }
    VirtualScheduler clock;
    ReaderScroll scroll{clock, [] { return line; }};
};

// A key that repeats while it is held counts from where the glide is going, so a held key moves
// the text evenly instead of falling behind; the view comes to rest within the glide's time.
TEST_F(ReaderScrollTest, KeysPressedDuringAGlideAddUp)
{
    ASSERT_TRUE(press(Qt::Key_Down, 1000));
    clock.advance(ReaderScroll::glideMs / 3);
    ASSERT_GT(scroll.position(), 1000);
    ASSERT_LT(scroll.position(), 1000 + line);
    ASSERT_TRUE(press(Qt::Key_Down, scroll.position()));
    ASSERT_TRUE(press(Qt::Key_PageDown, scroll.position()));
    clock.advance(ReaderScroll::glideMs);
    EXPECT_EQ(scroll.position(), 1000 + 2 * line + (page - line));
}

// The text moved another way (the wheel, a drag) is where the next key starts from.
TEST_F(ReaderScrollTest, AStoppedGlideStartsOverFromWhereTheTextIs)
{
    ASSERT_TRUE(press(Qt::Key_End, 1000));
    clock.advance(ReaderScroll::glideMs / 3);
    scroll.stop();
    ASSERT_TRUE(press(Qt::Key_Up, 5000));
    clock.advance(ReaderScroll::glideMs);
    EXPECT_EQ(scroll.position(), 5000 - line);
}

// At either end the keys stay used but move nothing, and a glide to an end reports its arrival
// even when the text was there already.
TEST_F(ReaderScrollTest, EndsHoldAndReportTheirArrival)
{
    QSignalSpy top(&scroll, &ReaderScroll::reachedTop);
    QSignalSpy end(&scroll, &ReaderScroll::reachedBottom);
    ASSERT_TRUE(press(Qt::Key_Space, bottom - 10));
    clock.advance(ReaderScroll::glideMs);
    EXPECT_EQ(scroll.position(), bottom);
    EXPECT_EQ(end.count(), 0);
    ASSERT_TRUE(press(Qt::Key_End, bottom, Qt::ControlModifier));
    EXPECT_EQ(end.count(), 1);
    ASSERT_TRUE(press(Qt::Key_Up, 10));
    ASSERT_TRUE(press(Qt::Key_Home, 10));
    clock.advance(ReaderScroll::glideMs);
    EXPECT_EQ(scroll.position(), 0);
    EXPECT_EQ(top.count(), 1);
}

// Other chords with the scroll keys belong to other shortcuts and the text's own selection.
TEST_F(ReaderScrollTest, OtherChordsAreLeftAlone)
{
    const std::pair<int, Qt::KeyboardModifiers> chords[] = {
        {Qt::Key_Space, Qt::ControlModifier},  {Qt::Key_Space, Qt::MetaModifier | Qt::ShiftModifier},
        {Qt::Key_Down, Qt::ShiftModifier},     {Qt::Key_End, Qt::ShiftModifier},
        {Qt::Key_PageDown, Qt::AltModifier},   {Qt::Key_A, Qt::NoModifier},
    };
    for (const auto& [key, modifiers] : chords)
        EXPECT_FALSE(press(key, 1000, int(modifiers))) << key << " " << int(modifiers);
    EXPECT_TRUE(press(Qt::Key_Down, 1000, Qt::KeypadModifier));
}

} // namespace
