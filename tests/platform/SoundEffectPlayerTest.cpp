#include <QTest>
#include <gtest/gtest.h>

#include "platform/linux/SoundEffectPlayer.h"

namespace {

// The sounds are drawn, loaded by the test session's PulseAudio server and played.
TEST(SoundEffectPlayerTest, OurSoundsLoadAndPlay)
{
    SoundEffectPlayer sounds;
    QStringList names = sounds.names();
    names.sort();
    EXPECT_EQ(names, QStringList({"Glass", "Pop", "Tink"}));
    for (const QString& name : names) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return sounds.isLoaded(name); })) << name.toStdString();
        EXPECT_TRUE(sounds.play(name, 0.4));
    }
    EXPECT_FALSE(sounds.play("Basso"));
    sounds.beep();
}

} // namespace
