/*
 * Mutes and unmutes the default output and compares the result with what pactl reports, then
 * checks that both calls report a failure when no sound server can be reached.
 */
#include <QProcess>
#include <gtest/gtest.h>

#include "platform/linux/PulseOutputMute.h"

namespace {

// What the sound server itself says of the default sink's mute.
QString serverMuteState()
{
    // A separate process answers, so the check does not rest on PulseOutputMute's own reading.
    QProcess pactl;
    pactl.start("pactl", {"get-sink-mute", "@DEFAULT_SINK@"});
    pactl.waitForFinished();
    return QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
}

} // namespace

// Against the test session's sound server and its null sink.
TEST(PulseOutputMuteTest, ReadsAndSetsTheDefaultOutputsMute)
{
    PulseOutputMute mute;
    const auto before = mute.isMuted();
    ASSERT_TRUE(std::holds_alternative<bool>(before)) << std::get<OutputMute::Failure>(before).message.toStdString();
    EXPECT_FALSE(std::get<bool>(before));

    // A false result means success here; the test without a server expects true.
    EXPECT_FALSE(mute.setMuted(true));
    EXPECT_EQ(serverMuteState(), "Mute: yes");
    const auto after = mute.isMuted();
    EXPECT_TRUE(std::holds_alternative<bool>(after) && std::get<bool>(after));
    EXPECT_FALSE(mute.setMuted(false));
    EXPECT_EQ(serverMuteState(), "Mute: no");
}

TEST(PulseOutputMuteTest, WithoutASoundServerBothFailWithAReason)
{
    const QByteArray previous = qgetenv("PULSE_SERVER");
    // Set before the object is created, so that it cannot pick up the session's real server.
    qputenv("PULSE_SERVER", "unix:/nonexistent/kelvora-no-server");
    PulseOutputMute mute;
    const auto muted = mute.isMuted();
    ASSERT_TRUE(std::holds_alternative<OutputMute::Failure>(muted));
    EXPECT_TRUE(std::get<OutputMute::Failure>(muted).message.startsWith("no sound server"));
    EXPECT_TRUE(mute.setMuted(true));
    qputenv("PULSE_SERVER", previous);
    // qgetenv gives an empty value for an unset variable, so it is removed again instead of being
    // left set but empty.
    if (previous.isEmpty())
        qunsetenv("PULSE_SERVER");
}
