#include <QTest>
#include <gtest/gtest.h>

#include "platform/linux/SoundEffectPlayer.h"

namespace {

// The sounds are drawn, loaded by the test session's PulseAudio server and played: all of them
// when the player is prepared, or on the first play, which sounds once its sound has loaded.
// Loading a sound into the sound server takes seconds on a busy machine.
TEST(SoundEffectPlayerTest, OurSoundsLoadAndPlay)
{
    SoundEffectPlayer unprepared;
    EXPECT_TRUE(unprepared.names().isEmpty());
    EXPECT_TRUE(unprepared.play("Pop", 0.4));
    EXPECT_TRUE(QTest::qWaitFor([&] { return unprepared.isLoaded("Pop"); }, 20000));

    SoundEffectPlayer sounds;
    sounds.prepare();
    QStringList names = sounds.names();
    names.sort();
    EXPECT_EQ(names, QStringList({"Glass", "Pop", "Tink"}));
    for (const QString& name : names) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return sounds.isLoaded(name); }, 20000)) << name.toStdString();
        EXPECT_TRUE(sounds.play(name, 0.4));
    }
    EXPECT_FALSE(sounds.play("Basso"));
    sounds.beep();
}

} // namespace
