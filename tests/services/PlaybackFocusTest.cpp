// Which voice the decisions of one voice at a time leave sounding, fact by fact.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "services/PlaybackFocus.h"

namespace {

// A fact as the services report it: R = a read-aloud starts, r+/r- = the read-aloud becomes
// active/idle, L = the library is asked for an audio, l+/l- = the library's audio plays/stops.
void report(PlaybackFocus& focus, const QString& fact)
{
    if (fact == "R")
        focus.readAloudStarted();
    else if (fact == "r+" || fact == "r-")
        focus.readAloudActiveChanged(fact == "r+");
    else if (fact == "L")
        focus.libraryAsked();
    else if (fact == "l+" || fact == "l-")
        focus.libraryPlayingChanged(fact == "l+");
    else
        ADD_FAILURE() << "unknown fact " << fact.toStdString();
}

// The services report what the intents did from inside the intent, as the real ones do: a paused
// library stops playing, a stopped read-aloud becomes idle.
TEST(PlaybackFocusTest, TheVoiceAskedForLastIsTheOneThatSounds)
{
    const struct {
        const char* name;
        QStringList facts;
        QStringList intents; // in order
    } cases[] = {
        {"a read while the library plays", {"L", "l+", "R", "r+"}, {"pause library"}},
        {"a read while the library is paused", {"L", "l+", "l-", "R", "r+"}, {}},
        {"library audio while a text is read or paused", {"R", "r+", "L", "l+"}, {"stop read-aloud"}},
        {"library audio after the read ended", {"R", "r+", "r-", "L", "l+"}, {}},
        {"the library resumed by the key with nothing read", {"L", "l+", "l-", "l+"}, {}},
        {"a new read while one plays over the paused library", {"L", "l+", "R", "r+", "R"}, {"pause library"}},
        // A read started while an audio was still loading: the read wins when the audio is ready.
        {"an audio asked before a read, ready during it", {"L", "R", "r+", "l+"}, {"pause library"}},
        {"an audio asked during a read, then a new read", {"R", "r+", "L", "R", "l+"}, {"pause library"}},
        {"an audio ready after the read it lost to ended", {"L", "R", "r+", "r-", "l+"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackFocus focus;
        QStringList intents;
        QObject::connect(&focus, &PlaybackFocus::pauseLibraryRequested, [&] {
            intents.append("pause library");
            focus.libraryPlayingChanged(false);
        });
        QObject::connect(&focus, &PlaybackFocus::stopReadAloudRequested, [&] {
            intents.append("stop read-aloud");
            focus.readAloudActiveChanged(false);
        });
        for (const QString& fact : c.facts)
            report(focus, fact);
        EXPECT_EQ(intents, c.intents);
    }
}

} // namespace
